// The popup menus of the soft keys. A popup opens upwards from its bar, at
// the bar's left edge for the left button and its right edge for the right
// one, and runs a loop of its own that takes the input while it is open:
// Up and Down move the highlight past separators, Return chooses, Escape
// or the same soft key closes it, the other soft key opens that one's
// popup instead, a tap on an item chooses it and a tap anywhere else
// closes the menu. The chosen command is posted to the bar's window once
// the menu is gone.
#include <algorithm>
#include <memory>

#include "gdi/text_engine.h"
#include "gdi/fill.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/default_processing.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/painting.h"
#include "user/window.h"

namespace shell {

namespace {

constexpr int kMinimumWidth = 96;

user::ModalLoop* g_openPopupLoop = nullptr;  // the loop of the popup that is open, or null

struct PopupData : user::WindowData {
  std::vector<PopupItem> items;
  int highlighted = -1;
  bool penDown = false;  // the stylus went down on the menu
};

PopupData* PopupOf(const user::Window* w) { return w ? w->DataAs<PopupData>() : nullptr; }

int ItemHeight(const PopupItem& item) { return item.separator ? kPopupSeparatorHeight : kPopupItemHeight; }

// The item under a point of the popup's client area, or -1.
int ItemAt(const PopupData& data, int y) {
  int top = 1;
  for (int i = 0; i < static_cast<int>(data.items.size()); ++i) {
    int height = ItemHeight(data.items[i]);
    if (y >= top && y < top + height) return data.items[i].separator ? -1 : i;
    top += height;
  }
  return -1;
}

void Highlight(user::Window* popup, int index) {
  PopupData* data = PopupOf(popup);
  if (!data || data->highlighted == index) return;
  data->highlighted = index;
  user::Invalidate(popup, nullptr, false);
}

// The next item that is not a separator, from `from` in `step`, wrapping.
int NextItem(const PopupData& data, int from, int step) {
  int count = static_cast<int>(data.items.size());
  int i = from;
  for (int n = 0; n < count; ++n) {
    i = (i + step + count) % count;
    if (i < 0) i += count;
    if (!data.items[i].separator) return i;
  }
  return -1;
}

void PaintPopup(HWND handle) {
  user::Window* popup = user::FromHandle(handle);
  PopupData* data = PopupOf(popup);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(handle, &paint);
  RECT client;
  GetClientRect(handle, &client);
  gdi::FillSolid(dc, client, kPopupBorder);
  RECT inside{1, 1, client.right - 1, client.bottom - 1};
  gdi::FillSolid(dc, inside, kPopupFace);
  int lineHeight = gdi::TextEngine::Instance().LineHeight();
  int top = 1;
  for (int i = 0; data && i < static_cast<int>(data->items.size()); ++i) {
    const PopupItem& item = data->items[i];
    int height = ItemHeight(item);
    if (item.separator) {
      gdi::FillSolid(dc, {4, top + height / 2, client.right - 4, top + height / 2 + 1}, kPopupBorder);
    } else {
      RECT cell{1, top, client.right - 1, top + height};
      bool lit = i == data->highlighted;
      if (lit) gdi::FillSolid(dc, cell, kMenuBarPressed);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, lit ? kBarText : kPopupText);
      SetTextAlign(dc, TA_LEFT);
      ExtTextOutW(dc, kPopupTextInset, top + (height - lineHeight) / 2, ETO_CLIPPED, &cell, item.text.c_str(),
                  static_cast<UINT>(item.text.size()), nullptr);
    }
    top += height;
  }
  EndPaint(handle, &paint);
}

gdi::Rect PopupRect(const user::Window* bar, int index, const std::vector<PopupItem>& items) {
  int width = kMinimumWidth;
  int height = 2;
  for (const PopupItem& item : items) {
    height += ItemHeight(item);
    if (!item.separator)
      width = std::max(width, gdi::TextEngine::Instance().MeasureWidth(item.text) + 3 * kPopupTextInset);
  }
  width = std::min(width, bar->rect.Width());
  int left = index == 0 ? bar->rect.left : bar->rect.right - width;
  return {left, bar->rect.top - height, left + width, bar->rect.top};
}

enum class Outcome { Closed, Chosen, SwitchToOther };

struct PopupRun {
  Outcome outcome = Outcome::Closed;
  WORD command = 0;
};

// The popup's share of the messages while it is open; everything else
// (paints, posted commands) goes its usual way.
bool FilterPopupMessage(const MSG& msg, user::Window* popup, user::Window* bar, int index, PopupRun* run,
                        user::ModalLoop* loop) {
  PopupData* data = PopupOf(popup);
  if (!data) return false;
  auto choose = [&](int item) {
    if (item < 0 || data->items[item].separator) return;
    run->outcome = Outcome::Chosen;
    run->command = data->items[item].command;
    loop->End();
  };
  switch (msg.message) {
    case user::kSoftKeyMessage:
      if (static_cast<int>(msg.wParam) != index) run->outcome = Outcome::SwitchToOther;
      loop->End();
      return true;
    case WM_KEYDOWN:
      switch (msg.wParam) {
        case VK_UP:
          Highlight(popup, NextItem(*data, data->highlighted < 0 ? 0 : data->highlighted, -1));
          break;
        case VK_DOWN: Highlight(popup, NextItem(*data, data->highlighted, 1)); break;
        case VK_RETURN: choose(data->highlighted); break;
        case VK_ESCAPE: loop->End(); break;
        default: break;
      }
      return true;
    case WM_KEYUP:
    case WM_CHAR: return true;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      user::Window* target = user::FromHandle(msg.hwnd);
      int y = static_cast<SHORT>(HIWORD(msg.lParam));
      if (target == popup) {
        if (msg.message == WM_LBUTTONDOWN) data->penDown = true;
        int item = ItemAt(*data, y);
        if (msg.message == WM_LBUTTONUP) {
          if (data->penDown) choose(item);
        } else if (data->penDown || msg.message == WM_MOUSEMOVE) {
          Highlight(popup, item);
        }
        return true;
      }
      if (msg.message != WM_LBUTTONDOWN) return true;
      // A tap outside closes the menu; on the bar's other button it opens
      // that one's popup instead.
      if (target == bar) {
        int button = ButtonAt(bar, static_cast<SHORT>(LOWORD(msg.lParam)));
        if (button >= 0 && button != index) run->outcome = Outcome::SwitchToOther;
      }
      loop->End();
      return true;
    }
    default: return false;
  }
}

}  // namespace

const char16_t kPopupMenuClass[] = u"TarnelPopupMenu";

LRESULT CALLBACK PopupMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintPopup(window); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RunPopupMenu(user::Window* bar, int index, bool byKey) {
  HWND barHandle = bar->handle;
  for (;;) {
    bar = user::FromHandle(barHandle);
    MenuBarData* barData = MenuBarDataOf(bar);
    if (!barData || !bar->owner || index < 0 || index >= static_cast<int>(barData->buttons.size())) return;
    const MenuBarButton& button = barData->buttons[index];
    if (!button.popup) {
      PressMenuBarButton(bar, index);
      return;
    }
    HWND ownerHandle = bar->owner->handle;
    gdi::Rect r = PopupRect(bar, index, button.items);
    HWND popupHandle =
        user::CreateWindowInternal(WS_EX_TOPMOST | WS_EX_NOACTIVATE, PopupMenuClass(), u"", WS_POPUP, r.left,
                                   r.top, r.Width(), r.Height(), ownerHandle, nullptr, nullptr, nullptr);
    user::Window* popup = user::FromHandle(popupHandle);
    if (!popup) return;
    popup->topmost = true;
    popup->neverActive = true;
    auto data = std::make_unique<PopupData>();
    data->items = button.items;
    if (byKey) data->highlighted = NextItem(*data, -1, 1);
    popup->data = std::move(data);
    user::ShowWindowInternal(popup, SW_SHOWNA);
    SetPressed(bar, index);

    PopupRun run;
    {
      // The owner stays enabled: the popup only takes the input while it is open.
      user::ModalLoop loop(popup, nullptr);
      g_openPopupLoop = &loop;
      loop.Run([&](const MSG& msg) {
        user::Window* p = user::FromHandle(popupHandle);
        user::Window* b = user::FromHandle(barHandle);
        return p && b && FilterPopupMessage(msg, p, b, index, &run, &loop);
      });
      g_openPopupLoop = nullptr;
      if (loop.EndedByQuit()) run.outcome = Outcome::Closed;
    }
    if (user::Window* p = user::FromHandle(popupHandle)) user::DestroyWindowInternal(p);
    if (user::Window* b = user::FromHandle(barHandle)) SetPressed(b, -1);
    if (run.outcome == Outcome::Chosen) {
      if (user::FromHandle(ownerHandle)) user::Post(ownerHandle, WM_COMMAND, MAKEWPARAM(run.command, 0), 0);
      return;
    }
    if (run.outcome != Outcome::SwitchToOther) return;
    index = 1 - index;
    byKey = true;
  }
}

void CloseOpenPopupMenu() {
  if (g_openPopupLoop) g_openPopupLoop->End();
}

}  // namespace shell
