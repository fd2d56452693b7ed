// The device screen as a Wayland window of our own, over libwayland-client:
// shared-memory buffers, no GL.
#pragma once

#include <memory>

#include "host/screen.h"

namespace host {

std::unique_ptr<Screen> CreateWaylandScreen();

}  // namespace host
