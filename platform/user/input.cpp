// Raw host input turned into messages: the stylus goes to the window under
// it (or the one that captured it), keys, typed text and the input method's
// composition to the focus, the soft keys to the active window as a message
// of their own that no window takes for a key, and which its default
// processing hands to the shell.
#include "user/input.h"

#include <algorithm>

#include "gdi/device_context.h"
#include "host/screen.h"
#include "user/default_processing.h"
#include "user/desktop.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/single_instance.h"
#include "user/window.h"

namespace user {

namespace {

struct InputState {
  Window* capture = nullptr;
  bool penDown = false;
  bool textInput = false;
  gdi::Rect textInputArea;  // as last told to the host
};

InputState& I() {
  static InputState state;
  return state;
}

bool EnabledChain(const Window* w) {
  for (; w; w = w->parent)
    if (!w->enabled) return false;
  return true;
}

// Client coordinates in 16 bits each, as the platform packs them: a point
// left of or above the window arrives as a large unsigned number.
LPARAM PointParam(const Window* w, int x, int y) { return MAKELPARAM(x - w->rect.left, y - w->rect.top); }

Window* PointerTarget(int x, int y) {
  InputState& in = I();
  if (in.capture && !in.capture->destroyed) return in.capture;
  in.capture = nullptr;
  return WindowAtPoint(x, y);
}

Window* KeyTarget() {
  Window* target = FocusWindow();
  if (!target) target = ActiveWindow();
  return target && EnabledChain(target) ? target : nullptr;
}

void HandlePointer(const host::Event& event) {
  InputState& in = I();
  if (event.type == host::EventType::PointerDown) in.penDown = true;
  if (event.type == host::EventType::PointerUp) in.penDown = false;
  Window* target = PointerTarget(event.x, event.y);
  if (!target || !EnabledChain(target)) return;
  UINT message = event.type == host::EventType::PointerDown ? WM_LBUTTONDOWN
                 : event.type == host::EventType::PointerUp ? WM_LBUTTONUP
                                                            : WM_MOUSEMOVE;
  if (message == WM_LBUTTONDOWN) {
    Window* top = TopLevelOf(target);
    if (!top->neverActive && top != ActiveWindow()) Activate(top);
  }
  WPARAM buttons = in.penDown ? MK_LBUTTON : 0;  // the stylus touches the screen
  Post(target->handle, message, buttons, PointParam(target, event.x, event.y));
}

void HandleKey(const host::Event& event) {
  bool down = event.type == host::EventType::KeyDown;
  // The soft keys belong to the shell: no window sees them as keys.
  if (event.virtualKey == VK_F1 || event.virtualKey == VK_F2) {
    if (down && ActiveWindow())
      Post(ActiveWindow()->handle, kSoftKeyMessage, event.virtualKey == VK_F1 ? 0 : 1, 0);
    return;
  }
  // The rotation key turns the screen, from the pump rather than from here.
  if (event.virtualKey == VK_F9) {
    if (down && ActiveWindow()) Post(ActiveWindow()->handle, kRotateMessage, 0, 0);
    return;
  }
  Window* target = KeyTarget();
  if (!target) return;
  LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  Post(target->handle, down ? WM_KEYDOWN : WM_KEYUP, event.virtualKey, flags);
}

// The composition goes to the focus at once: the pump reads a host event
// only with nothing posted, so every character committed before it has
// been handled already.
void SendComposition(const host::Event& event) {
  Window* target = KeyTarget();
  if (!target) return;
  Composition composition;
  composition.text = event.text;
  composition.cursor = static_cast<size_t>(std::clamp(event.cursor, 0, static_cast<int>(event.text.size())));
  composition.length = static_cast<size_t>(
      std::clamp(event.length, 0, static_cast<int>(event.text.size() - composition.cursor)));
  Send(target, kCompositionMessage, 0, reinterpret_cast<LPARAM>(&composition));
}

}  // namespace

void HandleHostEvent(const host::Event& event) {
  switch (event.type) {
    case host::EventType::PointerDown:
    case host::EventType::PointerMove:
    case host::EventType::PointerUp: HandlePointer(event); break;
    case host::EventType::KeyDown:
    case host::EventType::KeyUp: HandleKey(event); break;
    case host::EventType::Text:
      if (Window* target = KeyTarget()) Post(target->handle, WM_CHAR, event.unit, 1);
      break;
    case host::EventType::Composition: SendComposition(event); break;
    case host::EventType::Close: CloseProgramFromOutside(); break;
    case host::EventType::Wake: ServiceRaiseRequests(); break;
    case host::EventType::Expose: {
      gdi::Framebuffer& screen = gdi::Screen();
      screen.MarkDirty(screen.Bounds());
      break;
    }
  }
}

// A close from outside (the host window's close button, a signal, the
// frame limit) asks the main window to close, unless the user is in the
// middle of something modal: then it only brings the program, and what is
// open in it, to the front.
void CloseProgramFromOutside() {
  Window* main = MainWindow();
  if (!main) return;
  if (TopModal()) {
    BringToFront(main, true);
    return;
  }
  Post(main->handle, WM_CLOSE, 0, 0);
}

void ResetInput() { I() = InputState{}; }

Window* SetCaptureInternal(Window* window) {
  Window* old = I().capture;
  I().capture = window;
  return old;
}

Window* CaptureWindow() { return I().capture; }

void SetTextInput(bool on) {
  I().textInput = on;
  if (host::Screen* screen = CurrentScreen()) screen->SetTextInput(on);
}

bool TextInputOn() { return I().textInput; }

void SetTextInputArea(const gdi::Rect& area) {
  if (area == I().textInputArea) return;
  I().textInputArea = area;
  if (host::Screen* screen = CurrentScreen()) screen->SetTextInputArea(area);
}

void CancelComposition() {
  if (host::Screen* screen = CurrentScreen()) screen->CancelComposition();
}

// The character a key-down types, when the host does not deliver typed
// text itself: control characters always, printable ones while no text
// input is running (a button has the focus, so the keypad's digits still
// arrive as characters).
WCHAR CharacterForKey(UINT virtualKey, bool shift, bool control) {
  switch (virtualKey) {
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 27;
    default: break;
  }
  if (control || TextInputOn()) return 0;
  if (virtualKey == VK_SPACE) return u' ';
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<WCHAR>(virtualKey);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<WCHAR>(shift ? virtualKey : virtualKey + 32);
  return 0;
}

}  // namespace user
