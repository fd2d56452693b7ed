// The soft-key menu bar: the two top-level items of a menu resource as the
// left and right buttons across the bottom of the screen. A plain item
// sends its command to the bar's window; a popup item opens its menu.
#include <memory>

#include "kernel/fail.h"
#include "kernel/menu_resource.h"
#include "gdi/fill.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/desktop.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/window.h"

namespace shell {

// Each button owns half of the bar whatever their number, so on a bar 240 wide x = 119 gives 0 and
// x = 120 gives 1. With a single button the right half computes 1, which is past the end and
// becomes -1. The division truncates towards zero, so a slightly negative x also gives 0; a caller
// whose point may lie outside has to test that first, as the WM_MOUSEMOVE case does.
int ButtonAt(const user::Window* bar, int x) {
  MenuBarData* data = MenuBarDataOf(bar);
  if (!data || data->buttons.empty()) return -1;
  int index = x * 2 / bar->rect.Width();
  return index < static_cast<int>(data->buttons.size()) ? index : -1;
}

namespace {

void PaintMenuBar(HWND handle) {
  user::Window* bar = user::FromHandle(handle);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(handle, &paint);
  RECT client;
  GetClientRect(handle, &client);
  gdi::FillSolid(dc, client, kMenuBarColor);
  MenuBarData* data = MenuBarDataOf(bar);
  int half = client.right / 2;
  if (data) {
    for (int i = 0; i < static_cast<int>(data->buttons.size()) && i < 2; ++i) {
      // The right cell ends at client.right rather than at 2 * half, so an odd width leaves no
      // unpainted column: 241 gives 0 to 120 and 120 to 241.
      RECT cell{i * half, 0, i == 0 ? half : client.right, client.bottom};
      if (data->pressed == i) {
        gdi::FillSolid(dc, cell, kMenuBarPressed);
      }
      DrawBarText(dc, (cell.left + cell.right) / 2, client.bottom, data->buttons[i].text, true, cell);
    }
    if (data->buttons.size() > 1) {
      gdi::FillSolid(dc, {half, 4, half + 1, client.bottom - 4}, kMenuBarDivider);
    }
  }
  EndPaint(handle, &paint);
}

}  // namespace

// An index of -1 clears the highlight. An unchanged index returns early, so dragging within one
// button does not repaint the bar at every move.
void SetPressed(user::Window* bar, int index) {
  MenuBarData* data = MenuBarDataOf(bar);
  if (!data || data->pressed == index) return;
  data->pressed = index;
  user::Invalidate(bar, nullptr, false);
}

MenuBarData* MenuBarDataOf(const user::Window* bar) { return bar ? bar->DataAs<MenuBarData>() : nullptr; }

// RunPopupMenu also comes here when its switch lands on a plain button. The command is posted, so
// the owner handles it from its message queue, not inside this call.
void PressMenuBarButton(user::Window* bar, int index) {
  MenuBarData* data = MenuBarDataOf(bar);
  if (!data || index < 0 || index >= static_cast<int>(data->buttons.size()) || !bar->owner) return;
  const MenuBarButton& button = data->buttons[index];
  if (button.popup) {
    RunPopupMenu(bar, index, true);
    return;
  }
  user::Post(bar->owner->handle, WM_COMMAND, MAKEWPARAM(button.command, 0), 0);
}

// A press is tracked through `pressed`: button down sets it, captured moves update it, and the
// release acts on the button it names at that moment. Sliding from one button to the other
// therefore picks the second, and letting go outside the bar does nothing.
LRESULT CALLBACK MenuBarProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  user::Window* bar = user::FromHandle(handle);
  switch (message) {
    case WM_PAINT: PaintMenuBar(handle); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_LBUTTONDOWN:
      // With the capture, moves and the release reach the bar even after the stylus has left it.
      user::SetCaptureInternal(bar);
      SetPressed(bar, ButtonAt(bar, static_cast<SHORT>(LOWORD(lParam))));
      return 0;
    case WM_MOUSEMOVE:
      if (user::CaptureWindow() == bar) {
        int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
        // The message carries client coordinates, negative left of or above the bar, hence the
        // SHORT casts and the rectangle shifted to start at 0, 0.
        bool inside = bar->rect.Offset(-bar->rect.left, -bar->rect.top).Contains(x, y);
        SetPressed(bar, inside ? ButtonAt(bar, x) : -1);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (user::CaptureWindow() != bar) return 0;
      // The capture is given up before RunPopupMenu starts its own loop, which takes the stylus
      // input.
      user::SetCaptureInternal(nullptr);
      MenuBarData* data = MenuBarDataOf(bar);
      // Read before SetPressed clears it. Without data this is -1, so the return below also
      // protects the later use of `data`.
      int pressed = data ? data->pressed : -1;
      SetPressed(bar, -1);
      if (pressed < 0) return 0;
      // A popup opened by the stylus highlights nothing until it is touched.
      if (data->buttons[pressed].popup && bar->owner)
        RunPopupMenu(bar, pressed, false);
      else
        PressMenuBarButton(bar, pressed);
      return 0;
    }
    default: return DefWindowProcW(handle, message, wParam, lParam);
  }
}

HWND CreateMenuBarWindow(user::Window* parent, HINSTANCE instance, std::vector<MenuBarButton> buttons) {
  gdi::Rect area = user::AreaOf(user::ScreenArea::MenuBar);
  HWND handle = user::CreateWindowInternal(WS_EX_TOPMOST | WS_EX_NOACTIVATE, MenuBarClass(), u"", WS_POPUP,
                                           area.left, area.top, area.Width(), area.Height(), parent->handle,
                                           nullptr, instance, nullptr);
  user::Window* bar = user::FromHandle(handle);
  if (!bar) return nullptr;
  bar->keepsTo = user::ScreenArea::MenuBar;
  // A window of the default size leaves its bar that room when the screen
  // turns, as the program leaves it at start.
  if (parent->keepsTo == user::ScreenArea::BelowTitleBar) parent->keepsTo = user::ScreenArea::BetweenBars;
  // The data is attached only after the window exists; until then MenuBarDataOf has no buttons to
  // give, which is why its callers test for null.
  auto data = std::make_unique<MenuBarData>();
  data->buttons = std::move(buttons);
  bar->data = std::move(data);
  // The newest bar of the window is the one shown while it is active.
  OnActiveWindowChanged();
  return handle;
}

bool LoadMenuBarButtons(HINSTANCE instance, UINT menuId, std::vector<MenuBarButton>* buttons) {
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCE(menuId), RT_MENU);
  HGLOBAL data = resource ? LoadResource(instance, resource) : nullptr;
  if (!data) return false;
  auto items = kernel::ParseMenuResource(
      {static_cast<const uint8_t*>(LockResource(data)), SizeofResource(instance, resource)});
  if (!items) return kernel::Fail(ERROR_INVALID_DATA, false);
  for (const kernel::MenuResourceItem& item : *items) {
    // Skipped separators take no index: item, separator, item gives buttons 0 and 1.
    if (item.IsSeparator()) continue;
    MenuBarButton button{item.text, item.id, item.IsPopup(), {}};
    for (const kernel::MenuResourceItem& child : item.children)
      button.items.push_back({child.text, child.id, child.IsSeparator()});
    buttons->push_back(std::move(button));
  }
  return true;
}

}  // namespace shell
