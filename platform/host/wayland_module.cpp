// The Wayland screen's module (wayland_screen.h), loaded when a Wayland
// display may be there.
#include "host/screen_module.h"
#include "host/wayland/wayland_screen.h"

namespace host {

WaylandConnection ConnectWaylandScreen() {
  WaylandConnection connection;
  using Connect = Screen* (*)(bool*, std::string*);
  std::string error;
  auto connect =
      reinterpret_cast<Connect>(LoadModuleEntry("tarnel-wayland.so", "TarnelConnectWaylandScreen", &error));
  if (!connect) {
    connection.error = "cannot load the Wayland screen: " + error;
    return connection;
  }
  connection.moduleLoaded = true;
  connection.screen.reset(connect(&connection.serverDecorations, &connection.error));
  return connection;
}

}  // namespace host
