#include "host/screen_choice.h"

#include <sys/stat.h>

#include <cstdlib>

#include "host/wayland/wayland_screen.h"

namespace host {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

// The socket is found as libwayland-client finds it: a socket handed down
// in WAYLAND_SOCKET, else WAYLAND_DISPLAY (wayland-0 when unset), a path
// of its own when absolute, else in XDG_RUNTIME_DIR. One stat and no
// connection, so that a start on X11 alone pays nothing for Wayland.
DisplaysFound FindDisplays() {
  DisplaysFound found;
  found.x11 = IsSet("DISPLAY");
  if (IsSet("WAYLAND_SOCKET")) {
    found.waylandSocket = true;
    return found;
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name ? name : "wayland-0";
  if (path.empty() || path[0] != '/') {
    if (!IsSet("XDG_RUNTIME_DIR")) {
      found.noWayland = "no Wayland display: XDG_RUNTIME_DIR is not set";
      return found;
    }
    path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
  }
  struct stat info;
  found.waylandSocket = stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  if (!found.waylandSocket) found.noWayland = "no Wayland display: no socket at " + path;
  return found;
}

ScreenDecision DecideScreen(ScreenChoice asked, const DisplaysFound& displays,
                            const std::function<WaylandAnswer(std::string* why)>& connect) {
  if (asked == ScreenChoice::X11) return {ChosenScreen::X11, {}};
  if (asked == ScreenChoice::Wayland) {
    if (!displays.waylandSocket)
      return {ChosenScreen::None, "TARNEL_HOST=wayland, but " + displays.noWayland};
    std::string why;
    WaylandAnswer answer = connect(&why);
    if (answer == WaylandAnswer::Plain || answer == WaylandAnswer::Decorating)
      return {ChosenScreen::Wayland, {}};
    return {ChosenScreen::None, "TARNEL_HOST=wayland, but " + why};
  }
  // Without a Wayland display the SDL screen says what it finds of X11.
  if (!displays.waylandSocket) return {ChosenScreen::X11, {}};
  std::string why;
  switch (connect(&why)) {
    case WaylandAnswer::Decorating: return {ChosenScreen::Wayland, {}};
    case WaylandAnswer::Plain: return {displays.x11 ? ChosenScreen::X11 : ChosenScreen::Wayland, {}};
    case WaylandAnswer::Unloadable:
    case WaylandAnswer::Silent:
      // X11 takes over without a word; with no X display either, the
      // reason is the Wayland one.
      if (displays.x11) return {ChosenScreen::X11, {}};
      return {ChosenScreen::None, why};
  }
  return {ChosenScreen::None, why};
}

std::unique_ptr<Screen> ChooseScreen(ScreenChoice asked, std::string* error) {
  WaylandConnection wayland;
  ScreenDecision decision = DecideScreen(asked, FindDisplays(), [&](std::string* why) {
    wayland = ConnectWaylandScreen();
    *why = wayland.error;
    if (!wayland.moduleLoaded) return WaylandAnswer::Unloadable;
    if (!wayland.screen) return WaylandAnswer::Silent;
    return wayland.serverDecorations ? WaylandAnswer::Decorating : WaylandAnswer::Plain;
  });
  switch (decision.screen) {
    case ChosenScreen::Wayland: return std::move(wayland.screen);
    case ChosenScreen::X11: {
      wayland.screen.reset();  // its connection closes before SDL opens X11's
      std::unique_ptr<Screen> screen = CreateScreen("sdl");
      if (!screen) *error = "the program has no X11 screen";
      return screen;
    }
    case ChosenScreen::None: break;
  }
  *error = decision.error;
  return nullptr;
}

}  // namespace host
