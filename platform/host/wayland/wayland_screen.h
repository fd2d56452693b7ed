// The device screen as a Wayland window of our own, over libwayland-client:
// shared-memory buffers, no GL. It is a module of its own, loaded only when
// a Wayland display may be there, so that a start on X11 without one maps
// none of the Wayland libraries and looks none of their symbols up.
#pragma once

#include <memory>
#include <string>

#include "host/screen.h"

namespace host {

// The Wayland screen, connected to the display before it is chosen: what
// the entry learns of the compositor on the way decides between it and
// the X11 screen, and the screen it keeps opens on that connection.
struct WaylandConnection {
  std::unique_ptr<Screen> screen;  // connected, to be opened; null when none
  bool moduleLoaded = false;       // false: `error` says why the module did not load
  bool serverDecorations = false;  // the compositor draws the windows' title bars
  std::string error;               // one line, without "tarnel: ", when `screen` is null
};

// Loads the module beside the program and connects its screen to the
// display WAYLAND_DISPLAY names.
WaylandConnection ConnectWaylandScreen();

}  // namespace host

// The module's entry: a screen connected to the Wayland display, the
// caller's to delete, with whether the compositor offers server-side
// decorations; null with the reason in `error` when no compositor the
// screen can show on answers.
extern "C" host::Screen* TarnelConnectWaylandScreen(bool* serverDecorations, std::string* error);
