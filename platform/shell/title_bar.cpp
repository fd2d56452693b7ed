// The title bar: the title of the active top-level window on the shell's
// colour, across the top of the screen, and at its right end the "ok"
// button of a dialog that asked for one, which sends that dialog IDOK.
#include "gdi/fill.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/window.h"

namespace shell {

namespace {

constexpr int kTitleLeft = 6;  // the title's inset from the screen's left edge

bool g_donePressed = false;  // the stylus went down on the "ok" button

RECT DoneButtonRect(const RECT& client) {
  return {client.right - kDoneButtonWidth, 0, client.right, client.bottom};
}

void PaintTitleBar(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  gdi::FillSolid(dc, client, kTitleBarColor);
  bool done = ActiveWindowWantsDoneButton();
  int titleRight = (done ? client.right - kDoneButtonWidth : client.right) - kTitleLeft;
  if (const user::Window* active = user::ActiveWindow()) {
    RECT clip{kTitleLeft, 0, titleRight, client.bottom};
    DrawBarText(dc, kTitleLeft, client.bottom, active->title, false, clip);
  }
  if (done) {
    RECT button = DoneButtonRect(client);
    gdi::FillSolid(dc, button, g_donePressed ? kMenuBarPressed : kDoneButtonColor);
    DrawBarText(dc, (button.left + button.right) / 2, client.bottom, u"ok", true, button);
  }
  EndPaint(window, &paint);
}

bool OnDoneButton(HWND window, LPARAM lParam) {
  RECT client;
  GetClientRect(window, &client);
  RECT button = DoneButtonRect(client);
  int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
  return ActiveWindowWantsDoneButton() && x >= button.left && x < button.right && y >= 0 && y < button.bottom;
}

void SetDonePressed(HWND window, bool pressed) {
  if (g_donePressed == pressed) return;
  g_donePressed = pressed;
  InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

LRESULT CALLBACK TitleBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintTitleBar(window); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_LBUTTONDOWN:
      if (OnDoneButton(window, lParam)) {
        user::SetCaptureInternal(user::FromHandle(window));
        SetDonePressed(window, true);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (user::CaptureWindow() == user::FromHandle(window))
        SetDonePressed(window, OnDoneButton(window, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (user::CaptureWindow() != user::FromHandle(window)) return 0;
      user::SetCaptureInternal(nullptr);
      bool clicked = g_donePressed && OnDoneButton(window, lParam);
      SetDonePressed(window, false);
      if (clicked)
        if (user::Window* dialog = user::ActiveWindow())
          user::Post(dialog->handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace shell
