/*
 * Keeps one shared record of the host screen and its size; areas are computed from it on each
 * call, so they follow a turn at once.
 */
#include "user/desktop.h"

#include <utility>

#include "gdi/device_context.h"
#include "host/screen.h"

namespace user {

namespace {

struct Desktop {
  host::Screen* screen = nullptr;
  int width = 240;
  int height = 320;
};

// Built on first use, so the size getters answer 240 by 320 even before StartDesktop.
Desktop& D() {
  static Desktop desktop;
  return desktop;
}

}  // namespace

void StartDesktop(host::Screen* screen, int width, int height) {
  Desktop& d = D();
  d.screen = screen;
  d.width = width;
  d.height = height;
  gdi::Screen().Resize(width, height);
}

void StopDesktop() { D().screen = nullptr; }

host::Screen* CurrentScreen() { return D().screen; }
int ScreenWidth() { return D().width; }
int ScreenHeight() { return D().height; }

void SwapScreenOrientation() {
  Desktop& d = D();
  std::swap(d.width, d.height);
  gdi::Screen().Resize(d.width, d.height);
  // With no host screen, only the record and the framebuffer turn.
  if (d.screen) d.screen->Resize(d.width, d.height);
}

gdi::Rect AreaOf(ScreenArea area) {
  const Desktop& d = D();
  switch (area) {
    case ScreenArea::TitleBar: return {0, 0, d.width, kTitleBarHeight};
    // The values are edges, not sizes: a 240 by 320 screen gives {0, 294, 240, 320}.
    case ScreenArea::MenuBar: return {0, d.height - kMenuBarHeight, d.width, d.height};
    case ScreenArea::BelowTitleBar: return {0, kTitleBarHeight, d.width, d.height};
    case ScreenArea::BetweenBars: return {0, kTitleBarHeight, d.width, d.height - kMenuBarHeight};
    case ScreenArea::None: break;
  }
  return {};
}

}  // namespace user
