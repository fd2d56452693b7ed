// The Wayland screen's module (wayland_screen.h), loaded when it is chosen.
#include "host/screen_module.h"
#include "host/wayland/wayland_screen.h"

namespace host {

std::unique_ptr<Screen> CreateWaylandScreen() {
  return LoadScreenModule("tarnel-wayland.so", "TarnelCreateWaylandScreen", "the Wayland screen");
}

}  // namespace host
