// The push button (BS_PUSHBUTTON and BS_DEFPUSHBUTTON): a framed face with
// its text in the middle. The stylus presses it while the pen is on it,
// Space presses it from the keyboard; letting go while pressed clicks, and
// a click is BN_CLICKED to the parent.
#include "gdi/text_engine.h"
#include "gdi/fill.h"
#include "user/control_drawing.h"
#include "user/controls.h"
#include "user/input.h"

namespace user {

namespace {

struct ButtonState : WindowData {
  bool pressed = false;  // drawn pushed in: the pen is on it, or Space is down
};

ButtonState& StateOf(Window* button) { return ControlState<ButtonState>(button); }

bool HasFocus(const Window* button) { return FocusWindow() == button; }

void PaintButton(Window* button) {
  const ButtonState& state = StateOf(button);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(button->handle, &paint);
  RECT client = ClientRectOf(button);
  gdi::FillSolid(dc, client, state.pressed ? kFocusColor : kControlFace);
  // The focus mark is the frame itself, twice as thick and in the focus colour.
  int frame = HasFocus(button) ? 2 : 1;
  DrawFrame(dc, client, frame, HasFocus(button) ? kFocusColor : kControlBorder);

  COLORREF text = !button->enabled ? kDisabledText : state.pressed ? kOnFocusText : kControlText;
  RECT inside = Inset(client, frame);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  int top = (client.bottom - gdi::TextEngine::Instance().LineHeight()) / 2;
  ExtTextOutW(dc, client.right / 2, top, ETO_CLIPPED, &inside, button->title.c_str(),
              static_cast<UINT>(button->title.size()), nullptr);
  EndPaint(button->handle, &paint);
}

void SetPressed(Window* button, bool pressed) {
  ButtonState& state = StateOf(button);
  if (state.pressed == pressed) return;
  state.pressed = pressed;
  Repaint(button);
}

// Unpresses a pressed button and clicks it; nothing when it was not pressed.
void ReleasePressed(Window* button) {
  if (!StateOf(button).pressed) return;
  SetPressed(button, false);
  NotifyParent(button->handle, BN_CLICKED);
}

bool PointInside(const Window* button, LPARAM lParam) {
  int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
  return x >= 0 && y >= 0 && x < button->rect.Width() && y < button->rect.Height();
}

// The pen presses the button and takes the focus to it; the capture keeps
// the pen's later moves coming here wherever they go.
void OnPenDown(Window* button) {
  SetCaptureInternal(button);
  SetPressed(button, true);
  if (!HasFocus(button)) SetFocusInternal(button);  // its WM_SETFOCUS repaints the mark
}

void OnPenUp(Window* button) {
  if (CaptureWindow() != button) return;
  SetCaptureInternal(nullptr);
  ReleasePressed(button);
}

// With BS_NOTIFY the parent hears the focus come and go.
void OnFocusChange(Window* button, bool gained) {
  if (!gained) StateOf(button).pressed = false;
  Repaint(button);
  if (button->style & BS_NOTIFY) NotifyParent(button->handle, gained ? BN_SETFOCUS : BN_KILLFOCUS);
}

LRESULT DialogCode(const Window* button) {
  bool isDefault = (button->style & 0xF) == BS_DEFPUSHBUTTON;
  return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* button = FromHandle(handle);
  if (!button) return 0;
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_PAINT: PaintButton(button); return 0;
    case WM_LBUTTONDOWN: OnPenDown(button); return 0;
    case WM_MOUSEMOVE:
      if (CaptureWindow() == button) SetPressed(button, PointInside(button, lParam));
      return 0;
    case WM_LBUTTONUP: OnPenUp(button); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) SetPressed(button, true);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) ReleasePressed(button);
      return 0;
    // A disabled button clicks nothing, from the dialog keyboard either.
    case BM_CLICK:
      if (button->enabled) NotifyParent(handle, BN_CLICKED);
      return 0;
    case WM_SETFOCUS: OnFocusChange(button, true); return 0;
    case WM_KILLFOCUS: OnFocusChange(button, false); return 0;
    case WM_GETDLGCODE: return DialogCode(button);
    // A disabled button hears no more of the pen: it lets the press and the
    // capture go.
    case WM_ENABLE:
      if (!wParam) StateOf(button).pressed = false;
      return ControlDefaultProc(button, message, wParam, lParam);
    default: return ControlDefaultProc(button, message, wParam, lParam);
  }
}

}  // namespace user
