// Which screen the program shows on: its own Wayland screen where a
// Wayland display answers and either there is no X display or the
// compositor draws the windows' title bars; else the SDL screen on X11,
// so that a desktop whose compositor decorates nothing (GNOME's) keeps its
// title bar through XWayland. TARNEL_HOST=wayland or x11 chooses by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/screen.h"
#include "host/settings.h"

namespace host {

// The displays the environment names, as far as can be told without
// connecting to one.
struct DisplaysFound {
  bool x11 = false;            // DISPLAY names one
  bool waylandSocket = false;  // a socket is where libwayland-client connects
  std::string noWayland;       // why there is none, when there is none
};

DisplaysFound FindDisplays();

// What a connection to the Wayland display found.
enum class WaylandAnswer : uint8_t {
  Unloadable,  // the Wayland screen's module does not load
  Silent,      // no compositor the screen can show on answers
  Plain,       // a compositor answers and leaves the title bars to its clients
  Decorating,  // a compositor answers and offers server-side decorations
};

enum class ChosenScreen : uint8_t {
  X11,      // the SDL screen
  Wayland,  // the Wayland screen, on the connection made to choose
  None,     // neither: `error` says why in one line
};

struct ScreenDecision {
  ChosenScreen screen = ChosenScreen::None;
  std::string error;
};

// The choice for what the user asked and the displays found. `connect`
// connects to the Wayland display and says what answered (with the
// reason in `why` when nothing did); it is called at most once, and only
// when a socket is there and the choice depends on it.
ScreenDecision DecideScreen(ScreenChoice asked, const DisplaysFound& displays,
                            const std::function<WaylandAnswer(std::string* why)>& connect);

// The screen chosen from the environment: the Wayland one connected, or
// the table's "sdl"; null with a one-line reason in `error`.
std::unique_ptr<Screen> ChooseScreen(ScreenChoice asked, std::string* error);

}  // namespace host
