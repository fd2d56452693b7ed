// The message box: a modal box over its owner with the caption in the
// title bar, the text wrapped to the box and the buttons the type asks
// for, in the platform's order and labelled in Japanese. The default
// button has the focus; Left, Right and Tab move it, Return and Space
// press the focused button, Escape answers IDCANCEL where there is a
// Cancel. The box answers the pressed button's id, or 0 when it could not
// be shown or its loop met the quit message.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gdi/text_engine.h"
#include "gdi/fill.h"
#include "user/controls.h"
#include "user/default_processing.h"
#include "user/dialog_manager.h"
#include "user/message_box.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace user {

namespace {

constexpr int kMargin = 8;  // the box's distance from the screen's sides, and its inner padding
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kMaxButtonWidth = 68;

struct BoxButton {
  int id;
  const char16_t* label;
};

struct MessageBoxState : WindowData {
  std::u16string text;  // as given
  std::vector<std::u16string> lines;
  int result = 0;
  bool hasCancel = false;
};

std::vector<BoxButton> ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"キャンセル"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"中止"}, {IDRETRY, u"再試行"}, {IDIGNORE, u"無視"}};
    case MB_YESNOCANCEL: return {{IDYES, u"はい"}, {IDNO, u"いいえ"}, {IDCANCEL, u"キャンセル"}};
    case MB_YESNO: return {{IDYES, u"はい"}, {IDNO, u"いいえ"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"再試行"}, {IDCANCEL, u"キャンセル"}};
    default: return {{IDOK, u"OK"}};
  }
}

// Breaks text into lines no wider than `width`: at line feeds, after the
// last space that fits, or else between any two characters (Japanese
// text has no spaces to break at).
std::vector<std::u16string> WrapText(std::u16string_view text, int width) {
  gdi::TextEngine& engine = gdi::TextEngine::Instance();
  std::vector<std::u16string> lines;
  while (!text.empty()) {
    size_t end = text.find(u'\n');
    std::u16string_view paragraph = text.substr(0, end);
    text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
    do {
      std::vector<int> extents(paragraph.size());
      engine.MeasureExtents(paragraph, extents);
      size_t fits = 0;
      while (fits < paragraph.size() && extents[fits] <= width) ++fits;
      if (fits == paragraph.size()) {
        lines.emplace_back(paragraph);
        break;
      }
      if (fits == 0) fits = 1;  // a character wider than the box still takes a line
      if (fits < paragraph.size() && paragraph[fits] >= 0xDC00 && paragraph[fits] <= 0xDFFF) ++fits;
      size_t space = paragraph.substr(0, fits + 1).rfind(u' ');
      size_t cut = space != std::u16string_view::npos && space > 0 ? space : fits;
      lines.emplace_back(paragraph.substr(0, cut));
      paragraph = paragraph.substr(cut);
      while (!paragraph.empty() && paragraph.front() == u' ') paragraph.remove_prefix(1);
    } while (!paragraph.empty());
  }
  return lines;
}

void PaintBox(HWND handle) {
  Window* box = FromHandle(handle);
  MessageBoxState* state = box ? box->DataAs<MessageBoxState>() : nullptr;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(handle, &paint);
  RECT client;
  GetClientRect(handle, &client);
  gdi::FillSolid(dc, client, kControlBorder);
  gdi::FillSolid(dc, {1, 1, client.right - 1, client.bottom - 1}, kDialogBackground);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kControlText);
  SetTextAlign(dc, TA_LEFT);
  int lineHeight = gdi::TextEngine::Instance().LineHeight();
  RECT clip{kMargin, kMargin, client.right - kMargin, client.bottom - kMargin};
  for (size_t i = 0; state && i < state->lines.size(); ++i)
    ExtTextOutW(dc, kMargin, kMargin + static_cast<int>(i) * lineHeight, ETO_CLIPPED, &clip,
                state->lines[i].c_str(), static_cast<UINT>(state->lines[i].size()), nullptr);
  EndPaint(handle, &paint);
}

LRESULT CALLBACK MessageBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* box = FromHandle(handle);
  MessageBoxState* state = box ? box->DataAs<MessageBoxState>() : nullptr;
  switch (message) {
    case WM_PAINT: PaintBox(handle); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_COMMAND:
      // Escape sends IDCANCEL, which only a box with a Cancel button takes.
      if (LOWORD(wParam) == IDCANCEL && state && !state->hasCancel) return 0;
      if (state && HIWORD(wParam) == BN_CLICKED) {
        state->result = LOWORD(wParam);
        if (ModalLoop* loop = ModalLoopOf(box)) loop->End();
      }
      return 0;
    case WM_CLOSE:
      if (state && state->hasCancel) Send(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    default: return DefaultProcessing(box, message, wParam, lParam);
  }
}

const WindowClass* MessageBoxClass() {
  if (const WindowClass* c = FindWindowClass(kMessageBoxClass)) return c;
  WindowClass c;
  c.name = kMessageBoxClass;
  c.proc = MessageBoxProc;
  return RegisterWindowClass(c);
}

}  // namespace

std::u16string_view MessageBoxText(const Window* box) {
  if (!box || box->windowClass->name != kMessageBoxClass) return {};
  const MessageBoxState* state = box->DataAs<MessageBoxState>();
  return state ? std::u16string_view(state->text) : std::u16string_view();
}

int RunMessageBox(Window* owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  gdi::Rect area = WorkArea();
  int width = ScreenWidth() - 2 * kMargin;
  std::vector<std::u16string> lines = WrapText(text, width - 2 * kMargin);
  int lineHeight = gdi::TextEngine::Instance().LineHeight();
  int textHeight = std::max<int>(1, static_cast<int>(lines.size())) * lineHeight;
  int height = std::min(kMargin + textHeight + kMargin + kButtonHeight + kMargin, area.Height());
  int left = kMargin;
  int top = area.top + (area.Height() - height) / 2;

  HWND handle = CreateWindowInternal(0, MessageBoxClass(), caption, WS_POPUP, left, top, width, height,
                                     owner ? owner->handle : nullptr, nullptr, nullptr, nullptr);
  Window* box = FromHandle(handle);
  if (!box) return 0;
  auto state = std::make_unique<MessageBoxState>();
  state->text = text;
  state->lines = std::move(lines);
  std::vector<BoxButton> buttons = ButtonsFor(type);
  for (const BoxButton& b : buttons) state->hasCancel |= b.id == IDCANCEL;
  box->data = std::move(state);

  int count = static_cast<int>(buttons.size());
  int buttonWidth = std::min(kMaxButtonWidth, (width - kButtonGap * (count + 1)) / count);
  int rowWidth = count * buttonWidth + (count - 1) * kButtonGap;
  int x = (width - rowWidth) / 2;
  int y = height - kMargin - kButtonHeight;
  const WindowClass* buttonClass = FindWindowClass(kButtonClass);
  std::vector<HWND> made;
  for (const BoxButton& b : buttons) {
    made.push_back(CreateWindowInternal(
        0, buttonClass, b.label, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, buttonWidth, kButtonHeight, handle,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)), nullptr, nullptr));
    x += buttonWidth + kButtonGap;
  }
  size_t defaultButton = (type & MB_DEFMASK) >> 8;
  if (defaultButton >= made.size()) defaultButton = 0;

  int result = 0;
  {
    ModalLoop loop(box, owner);
    ShowWindowInternal(box, SW_SHOW);
    if (Window* b = FromHandle(made[defaultButton])) SetFocusInternal(b);
    loop.Run([handle](const MSG& msg) {
      Window* b = FromHandle(handle);
      // The focus moves among the buttons with Left, Right and Tab; Return
      // presses the focused one, Escape answers Cancel where there is one.
      DialogKeys keys;
      keys.upDownMoveFocus = false;
      keys.returnPressesFocusedButton = true;
      keys.mnemonics = false;
      return b && HandleDialogKeyboard(b, msg, keys);
    });
    MessageBoxState* s = FromHandle(handle) ? FromHandle(handle)->DataAs<MessageBoxState>() : nullptr;
    if (s && !loop.EndedByQuit()) result = s->result;
  }
  if (Window* b = FromHandle(handle)) DestroyWindowInternal(b);
  return result;
}

}  // namespace user
