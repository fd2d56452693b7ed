// The device screen as an SDL window on the user's X11 display. It is a
// module of its own, loaded only when it is chosen, so that a start on
// Wayland maps none of SDL's libraries (some forty, with X11's and the
// sound servers').
#pragma once

#include <memory>

#include "host/screen.h"

namespace host {

// Readies the process for SDL's video, first thing in main while the
// process has one thread: blocks the signals that close the program from
// outside, so every thread started later leaves them to the screen's own.
void PrepareSdlScreen();

// Loads the module beside the program and makes its screen; null, with a
// line on standard error, when the module does not load.
std::unique_ptr<Screen> CreateSdlScreen();

}  // namespace host

// The module's entry: a new screen, the caller's to delete.
extern "C" host::Screen* TarnelCreateSdlScreen();
