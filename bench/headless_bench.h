// What the benchmarks on the headless screen share: reading their count
// from the command line, the real main window made and shown first, and
// callgrind's collection turned on and off around the measured spans.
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

// Whether the benchmark was built with valgrind's callgrind.h (the Debian
// package valgrind), without which it cannot count instructions.
bool CanCountInstructions();

// Turns callgrind's collection on or off, for a run under `valgrind
// --tool=callgrind --collect-atstart=no`; the state is kept here, so that
// a toggle never turns it the wrong way. Nothing without callgrind.h.
void CollectInstructions(bool on);

}  // namespace bench
