// The device screen as an SDL window on the user's X11 display.
#pragma once

#include <memory>

#include "host/screen.h"

namespace host {

// Readies the process for SDL's video, first thing in main while the
// process has one thread: blocks the signals that close the program from
// outside, so every thread started later leaves them to the screen's own.
void PrepareSdlScreen();

std::unique_ptr<Screen> CreateSdlScreen();

}  // namespace host
