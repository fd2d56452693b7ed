// The desktop: the one owner of the device screen's size and orientation.
// It sizes the framebuffer and tells the host when they change, and knows
// the parts of the screen that the bars and the windows keep to.
#pragma once

#include <cstdint>

#include "gdi/rect.h"

namespace host {
class Screen;
}  // namespace host

namespace user {

constexpr int kTitleBarHeight = 26;
constexpr int kMenuBarHeight = 26;

// A part of the screen that a top-level window keeps to: it is moved there
// again whenever the screen turns.
enum class ScreenArea : uint8_t {
  None,           // stays where it is
  TitleBar,       // the top of the screen
  MenuBar,        // the bottom of the screen
  BelowTitleBar,  // everything below the title bar (CW_USEDEFAULT)
  BetweenBars,    // between the title bar and the menu bar (full-screen dialogs)
};

// The desktop runs on a host screen (null for none) with the device size in
// pixels; StopDesktop forgets both.
void StartDesktop(host::Screen* screen, int width, int height);
void StopDesktop();
host::Screen* CurrentScreen();

int ScreenWidth();  // device pixels in the current orientation
int ScreenHeight();
// Turns the screen between portrait and landscape: the width and height
// change places in the framebuffer and on the host. Windows are not moved
// here; that is the turn's own work (TurnScreen).
void SwapScreenOrientation();

gdi::Rect AreaOf(ScreenArea area);
// The screen below the title bar: where a CW_USEDEFAULT top-level window goes.
inline gdi::Rect DefaultWindowArea() { return AreaOf(ScreenArea::BelowTitleBar); }
// The screen between the title bar and the menu bar: where full-screen
// dialogs go.
inline gdi::Rect WorkArea() { return AreaOf(ScreenArea::BetweenBars); }

}  // namespace user
