// The device screen as a Wayland window of our own, over libwayland-client:
// shared-memory buffers, no GL. It is a module of its own, loaded only when
// it is chosen, so that a start on X11 maps none of the Wayland libraries
// and looks none of their symbols up.
#pragma once

#include <memory>

#include "host/screen.h"

namespace host {

// Loads the module beside the program and makes its screen; null, with a
// line on standard error, when the module does not load.
std::unique_ptr<Screen> CreateWaylandScreen();

}  // namespace host

// The module's entry: a new screen, the caller's to delete.
extern "C" host::Screen* TarnelCreateWaylandScreen();
