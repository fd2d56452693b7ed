// The title bar: the title of the active top-level window on the shell's
// colour, across the top of the screen.
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/window_manager.h"

namespace shell {

namespace {

constexpr int kTitleLeft = 6;  // the title's inset from the screen's left edge

void PaintTitleBar(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillBar(dc, client, kTitleBarColor);
  if (const user::Window* active = user::ActiveWindow()) {
    RECT clip{kTitleLeft, 0, client.right - kTitleLeft, client.bottom};
    DrawBarText(dc, kTitleLeft, client.bottom, active->title, false, clip);
  }
  EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK TitleBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintTitleBar(window); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace shell
