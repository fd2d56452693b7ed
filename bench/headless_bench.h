// What the benchmarks on the headless screen share: reading their count
// from the command line, and the real main window made and shown first.
#pragma once

#include "tests/support/headless_platform.h"
#include "user/window.h"

namespace bench {

// A whole number from 1 to `max` in `text`, or false.
bool ReadCount(const char* text, long max, long* count);

// The program's main window made, shown and painted on `platform`'s
// screen (the program's resources already in use), or null with the reason on standard error after
// `program`'s name.
user::Window* ShowMainWindow(testing_support::HeadlessPlatform& platform, const char* program);

}  // namespace bench
