// The seat's input on the Wayland screen: the listeners of wl_pointer,
// wl_touch and wl_keyboard, which turn what the compositor says into the
// host's events. The pointer's left button and the first touch point are
// the stylus; the keyboard reads the compositor's keymap through
// xkbcommon and repeats a held key at the compositor's rate, on a timer
// the screen keeps. The listeners touch no proxy of their own, so a test
// feeds them a table of calls without a compositor.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <optional>

#include "host/screen.h"
#include "host/wayland/surface_scale.h"
#include "host/window_layout.h"

namespace host {

class SeatInput {
 public:
  SeatInput();
  ~SeatInput();
  SeatInput(const SeatInput&) = delete;
  SeatInput& operator=(const SeatInput&) = delete;

  // What the input asks of the screen: a cursor image for the pointer
  // that entered the surface, and the key repeat's timer armed (a first
  // delay and the interval, in milliseconds) or, with 0 and 0, stopped.
  std::function<void(wl_pointer* pointer, uint32_t serial)> setCursor;
  std::function<void(int delayMs, int intervalMs)> armRepeat;

  // Where the device screen stands on the surface's buffer, and the
  // buffer's scale, whole or fractional: surface coordinates times the
  // scale are buffer pixels.
  void SetLayout(const WindowLayout& layout, SurfaceScale bufferScale) {
    layout_ = layout;
    bufferScale_ = bufferScale;
  }
  // While the text input runs, a key that types a character also gives
  // its Text events.
  void SetTextInput(bool on) { textInput_ = on; }
  // The timer fired `count` times: the held key goes down again as often.
  void RepeatKey(uint64_t count);
  // The stylus lifted and the held key let go, as when the seat goes.
  void Reset();

  // The seat's devices as its capabilities say: a device that comes is
  // taken with this input as its listener, one that goes is released.
  void FollowCapabilities(wl_seat* seat, uint32_t capabilities);
  // Every device released, as when the seat goes or the display ends.
  void ReleaseDevices();
  wl_pointer* pointer() const { return pointer_; }

  std::deque<Event>& Events() { return events_; }
  // The serial of the last press, touch or key the seat gave the window,
  // which the compositor wants with a request for the front (activation.h).
  std::optional<uint32_t> LastInputSerial() const { return lastInputSerial_; }

  static const wl_pointer_listener kPointerListener;
  static const wl_touch_listener kTouchListener;
  static const wl_keyboard_listener kKeyboardListener;

 private:
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_touch* touch_ = nullptr;

  // ---- The stylus, from the pointer or a touch point ----
  void StylusAt(EventType type, wl_fixed_t x, wl_fixed_t y);

  static void PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface,
                           wl_fixed_t x, wl_fixed_t y);
  static void PointerLeave(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface);
  static void PointerMotion(void* data, wl_pointer* pointer, uint32_t time, wl_fixed_t x, wl_fixed_t y);
  static void PointerButton(void* data, wl_pointer* pointer, uint32_t serial, uint32_t time, uint32_t button,
                            uint32_t state);
  static void PointerAxis(void* data, wl_pointer* pointer, uint32_t time, uint32_t axis, wl_fixed_t value);
  static void PointerFrame(void* data, wl_pointer* pointer);
  static void PointerAxisSource(void* data, wl_pointer* pointer, uint32_t source);
  static void PointerAxisStop(void* data, wl_pointer* pointer, uint32_t time, uint32_t axis);
  static void PointerAxisDiscrete(void* data, wl_pointer* pointer, uint32_t axis, int32_t discrete);

  static void TouchDown(void* data, wl_touch* touch, uint32_t serial, uint32_t time, wl_surface* surface,
                        int32_t id, wl_fixed_t x, wl_fixed_t y);
  static void TouchUp(void* data, wl_touch* touch, uint32_t serial, uint32_t time, int32_t id);
  static void TouchMotion(void* data, wl_touch* touch, uint32_t time, int32_t id, wl_fixed_t x, wl_fixed_t y);
  static void TouchFrame(void* data, wl_touch* touch);
  static void TouchCancel(void* data, wl_touch* touch);
  static void TouchShape(void* data, wl_touch* touch, int32_t id, wl_fixed_t major, wl_fixed_t minor);
  static void TouchOrientation(void* data, wl_touch* touch, int32_t id, wl_fixed_t orientation);

  // ---- The keyboard ----
  void Key(uint32_t key, bool down);
  // Compiles the compositor's keymap at the first key that needs it; false
  // when there is none or it does not compile.
  bool CompileKeymap();
  void KeyEvent(xkb_keycode_t keycode, bool down);

  static void KeyboardKeymap(void* data, wl_keyboard* keyboard, uint32_t format, int32_t fd, uint32_t size);
  static void KeyboardEnter(void* data, wl_keyboard* keyboard, uint32_t serial, wl_surface* surface,
                            wl_array* keys);
  static void KeyboardLeave(void* data, wl_keyboard* keyboard, uint32_t serial, wl_surface* surface);
  static void KeyboardKey(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t time, uint32_t key,
                          uint32_t state);
  static void KeyboardModifiers(void* data, wl_keyboard* keyboard, uint32_t serial, uint32_t depressed,
                                uint32_t latched, uint32_t locked, uint32_t group);
  static void KeyboardRepeatInfo(void* data, wl_keyboard* keyboard, int32_t rate, int32_t delay);

  void StopRepeat();

  std::deque<Event> events_;
  std::optional<uint32_t> lastInputSerial_;
  WindowLayout layout_;
  SurfaceScale bufferScale_;
  bool textInput_ = false;
  // The stylus: down through the pointer's left button, or through the
  // touch point of `touchId`; where it was last, in surface coordinates.
  bool pointerDown_ = false;
  std::optional<int32_t> touchId_;
  wl_fixed_t pointerX_ = 0, pointerY_ = 0;
  wl_fixed_t touchX_ = 0, touchY_ = 0;

  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  // The keymap the compositor sent, not yet compiled: compiling it takes
  // some 14 million instructions, which a start that no key reaches saves.
  int keymapFd_ = -1;
  uint32_t keymapSize_ = 0;
  uint32_t modsDepressed_ = 0, modsLatched_ = 0, modsLocked_ = 0, group_ = 0;  // the last modifiers'
  // The compositor's repeat: keys a second (0: none) and the first delay.
  int repeatRate_ = 25;
  int repeatDelay_ = 600;
  std::optional<xkb_keycode_t> repeating_;
};

// The virtual key for an xkbcommon key symbol, or 0 for a key the device
// does not have. Letters and digits are their upper-case ASCII codes.
uint32_t VirtualKeyFromKeysym(xkb_keysym_t sym);

}  // namespace host
