#include "host/wayland/seat_input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

namespace host {

namespace {

struct KeyMapping {
  xkb_keysym_t sym;
  uint32_t virtualKey;
};

// Keys with a meaning on the device. The keypad's keys count as its digits
// whether Num Lock is on or not, as on the SDL screen.
constexpr KeyMapping kKeyMap[] = {
    {XKB_KEY_Left, VK_LEFT},
    {XKB_KEY_Up, VK_UP},
    {XKB_KEY_Right, VK_RIGHT},
    {XKB_KEY_Down, VK_DOWN},
    {XKB_KEY_Return, VK_RETURN},
    {XKB_KEY_KP_Enter, VK_RETURN},
    {XKB_KEY_Escape, VK_ESCAPE},
    {XKB_KEY_Tab, VK_TAB},
    {XKB_KEY_ISO_Left_Tab, VK_TAB},
    {XKB_KEY_space, VK_SPACE},
    {XKB_KEY_BackSpace, VK_BACK},
    {XKB_KEY_Delete, VK_DELETE},
    {XKB_KEY_Home, VK_HOME},
    {XKB_KEY_End, VK_END},
    {XKB_KEY_F1, VK_F1},
    {XKB_KEY_F2, VK_F2},
    {XKB_KEY_F9, VK_F9},
    {XKB_KEY_Control_L, VK_CONTROL},
    {XKB_KEY_Control_R, VK_CONTROL},
    {XKB_KEY_Shift_L, VK_SHIFT},
    {XKB_KEY_Shift_R, VK_SHIFT},
    {XKB_KEY_KP_Insert, '0'},
    {XKB_KEY_KP_End, '1'},
    {XKB_KEY_KP_Down, '2'},
    {XKB_KEY_KP_Next, '3'},
    {XKB_KEY_KP_Left, '4'},
    {XKB_KEY_KP_Begin, '5'},
    {XKB_KEY_KP_Right, '6'},
    {XKB_KEY_KP_Home, '7'},
    {XKB_KEY_KP_Up, '8'},
    {XKB_KEY_KP_Prior, '9'},
};

}  // namespace

uint32_t VirtualKeyFromKeysym(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + (sym - XKB_KEY_a);
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + (sym - XKB_KEY_A);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + (sym - XKB_KEY_0);
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return '0' + (sym - XKB_KEY_KP_0);
  for (const KeyMapping& m : kKeyMap)
    if (m.sym == sym) return m.virtualKey;
  return 0;
}

const wl_pointer_listener SeatInput::kPointerListener = {
    &SeatInput::PointerEnter,
    &SeatInput::PointerLeave,
    &SeatInput::PointerMotion,
    &SeatInput::PointerButton,
    &SeatInput::PointerAxis,
    &SeatInput::PointerFrame,
    &SeatInput::PointerAxisSource,
    &SeatInput::PointerAxisStop,
    &SeatInput::PointerAxisDiscrete,
    nullptr,  // axis_value120: the seat is bound below the version that sends it
};

const wl_touch_listener SeatInput::kTouchListener = {
    &SeatInput::TouchDown,   &SeatInput::TouchUp,    &SeatInput::TouchMotion,      &SeatInput::TouchFrame,
    &SeatInput::TouchCancel, &SeatInput::TouchShape, &SeatInput::TouchOrientation,
};

const wl_keyboard_listener SeatInput::kKeyboardListener = {
    &SeatInput::KeyboardKeymap, &SeatInput::KeyboardEnter,     &SeatInput::KeyboardLeave,
    &SeatInput::KeyboardKey,    &SeatInput::KeyboardModifiers, &SeatInput::KeyboardRepeatInfo,
};

SeatInput::SeatInput() : xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

SeatInput::~SeatInput() {
  if (keymapFd_ >= 0) close(keymapFd_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
}

void SeatInput::Reset() {
  if (pointerDown_ || touchId_) {
    // Lifted where it was last, as a cancelled touch is.
    if (touchId_)
      StylusAt(EventType::PointerUp, touchX_, touchY_);
    else
      StylusAt(EventType::PointerUp, pointerX_, pointerY_);
  }
  pointerDown_ = false;
  touchId_.reset();
  StopRepeat();
}

// ---- The stylus --------------------------------------------------------------

// The stylus goes down only on the screen: a tap in the margins goes
// nowhere. While it is down, its moves and its lifting off count at the
// nearest device pixel, margins or not (as on the SDL screen).
void SeatInput::StylusAt(EventType type, wl_fixed_t x, wl_fixed_t y) {
  const int px = bufferScale_.BufferPixel(x);
  const int py = bufferScale_.BufferPixel(y);
  const gdi::Rect& s = layout_.screen;
  if (type == EventType::PointerDown && !s.Contains(px, py)) return;
  if (s.Empty()) return;
  std::optional<DevicePoint> point =
      layout_.DevicePixelAt(std::clamp(px, s.left, s.right - 1), std::clamp(py, s.top, s.bottom - 1));
  if (!point) return;
  Event event{type};
  event.x = point->x;
  event.y = point->y;
  events_.push_back(event);
}

void SeatInput::PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x,
                             wl_fixed_t y) {
  auto* self = static_cast<SeatInput*>(data);
  self->pointerX_ = x;
  self->pointerY_ = y;
  if (self->setCursor) self->setCursor(pointer, serial);
}

// The pointer leaves with the button still held (the press went on
// outside): the stylus stays down until the button is let go, which the
// compositor still tells while it holds the grab.
void SeatInput::PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}

void SeatInput::PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* self = static_cast<SeatInput*>(data);
  self->pointerX_ = x;
  self->pointerY_ = y;
  // A stylus only moves on the screen while it touches it.
  if (self->pointerDown_) self->StylusAt(EventType::PointerMove, x, y);
}

void SeatInput::PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                              uint32_t state) {
  auto* self = static_cast<SeatInput*>(data);
  self->lastInputSerial_ = serial;
  if (button != BTN_LEFT || self->touchId_) return;
  bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
  if (down == self->pointerDown_) return;
  if (down) {
    size_t before = self->events_.size();
    self->StylusAt(EventType::PointerDown, self->pointerX_, self->pointerY_);
    self->pointerDown_ = self->events_.size() > before;  // not in the margins
  } else {
    self->StylusAt(EventType::PointerUp, self->pointerX_, self->pointerY_);
    self->pointerDown_ = false;
  }
}

void SeatInput::PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void SeatInput::PointerFrame(void*, wl_pointer*) {}
void SeatInput::PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void SeatInput::PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void SeatInput::PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// The first touch point is the stylus; others that come while it is down
// are ignored.
void SeatInput::TouchDown(void* data, wl_touch*, uint32_t serial, uint32_t, wl_surface*, int32_t id,
                          wl_fixed_t x, wl_fixed_t y) {
  auto* self = static_cast<SeatInput*>(data);
  self->lastInputSerial_ = serial;
  if (self->touchId_ || self->pointerDown_) return;
  size_t before = self->events_.size();
  self->StylusAt(EventType::PointerDown, x, y);
  if (self->events_.size() == before) return;  // in the margins
  self->touchId_ = id;
  self->touchX_ = x;
  self->touchY_ = y;
}

void SeatInput::TouchUp(void* data, wl_touch*, uint32_t, uint32_t, int32_t id) {
  auto* self = static_cast<SeatInput*>(data);
  if (self->touchId_ != id) return;
  self->StylusAt(EventType::PointerUp, self->touchX_, self->touchY_);
  self->touchId_.reset();
}

void SeatInput::TouchMotion(void* data, wl_touch*, uint32_t, int32_t id, wl_fixed_t x, wl_fixed_t y) {
  auto* self = static_cast<SeatInput*>(data);
  if (self->touchId_ != id) return;
  self->touchX_ = x;
  self->touchY_ = y;
  self->StylusAt(EventType::PointerMove, x, y);
}

void SeatInput::TouchFrame(void*, wl_touch*) {}

// The compositor took the touch for itself (a gesture): the stylus lifts
// where it was last.
void SeatInput::TouchCancel(void* data, wl_touch*) {
  auto* self = static_cast<SeatInput*>(data);
  if (!self->touchId_) return;
  self->StylusAt(EventType::PointerUp, self->touchX_, self->touchY_);
  self->touchId_.reset();
}

void SeatInput::TouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void SeatInput::TouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

// ---- The keyboard --------------------------------------------------------------

// The compositor's keymap, in a file it shares read-only; the one before
// it goes.
void SeatInput::KeyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  auto* self = static_cast<SeatInput*>(data);
  self->StopRepeat();
  if (self->state_) xkb_state_unref(self->state_);
  if (self->keymap_) xkb_keymap_unref(self->keymap_);
  if (self->keymapFd_ >= 0) close(self->keymapFd_);
  self->state_ = nullptr;
  self->keymap_ = nullptr;
  self->keymapFd_ = -1;
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !self->xkb_ || size == 0) {
    close(fd);
    return;
  }
  // Kept until a key comes (CompileKeymap).
  self->keymapFd_ = fd;
  self->keymapSize_ = size;
}

bool SeatInput::CompileKeymap() {
  if (state_) return true;
  if (keymapFd_ < 0) return false;
  void* text = mmap(nullptr, keymapSize_, PROT_READ, MAP_PRIVATE, keymapFd_, 0);
  close(keymapFd_);
  keymapFd_ = -1;
  if (text == MAP_FAILED) return false;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(xkb_, static_cast<const char*>(text), keymapSize_ - 1,
                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, keymapSize_);
  if (!keymap) return false;
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return false;
  }
  xkb_state_update_mask(state, modsDepressed_, modsLatched_, modsLocked_, 0, 0, group_);
  keymap_ = keymap;
  state_ = state;
  return true;
}

// Keys already held when the focus comes are not pressed here.
void SeatInput::KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}

void SeatInput::KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
  static_cast<SeatInput*>(data)->StopRepeat();
}

void SeatInput::KeyboardKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key,
                            uint32_t state) {
  auto* self = static_cast<SeatInput*>(data);
  self->lastInputSerial_ = serial;
  self->Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void SeatInput::KeyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                                  uint32_t locked, uint32_t group) {
  auto* self = static_cast<SeatInput*>(data);
  self->modsDepressed_ = depressed;
  self->modsLatched_ = latched;
  self->modsLocked_ = locked;
  self->group_ = group;
  if (self->state_) xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0, group);
}

void SeatInput::KeyboardRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
  auto* self = static_cast<SeatInput*>(data);
  self->repeatRate_ = std::max(0, rate);
  self->repeatDelay_ = std::max(0, delay);
  if (self->repeatRate_ == 0) self->StopRepeat();
}

// The evdev code of the key, which xkbcommon counts from 8.
void SeatInput::Key(uint32_t key, bool down) {
  if (!CompileKeymap()) return;
  xkb_keycode_t keycode = key + 8;
  KeyEvent(keycode, down);
  if (down && repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_, keycode)) {
    repeating_ = keycode;
    if (armRepeat) armRepeat(repeatDelay_, std::max(1, 1000 / repeatRate_));
  } else if (!down && repeating_ == keycode) {
    StopRepeat();
  }
}

// A key goes down or up as its symbol without the modifiers (Shift+1 is
// the key 1 with Shift, as on the SDL screen); while the text input runs,
// the character it types with them comes after it as Text.
void SeatInput::KeyEvent(xkb_keycode_t keycode, bool down) {
  const xkb_keysym_t* syms = nullptr;
  xkb_layout_index_t layout = xkb_state_key_get_layout(state_, keycode);
  int count =
      layout == XKB_LAYOUT_INVALID ? 0 : xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &syms);
  uint32_t virtualKey = count == 1 ? VirtualKeyFromKeysym(syms[0]) : 0;
  bool control = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  bool shift = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
  if (virtualKey) {
    Event event{down ? EventType::KeyDown : EventType::KeyUp};
    event.virtualKey = virtualKey;
    event.control = control;
    event.shift = shift;
    events_.push_back(event);
  }
  if (!down || !textInput_ || control) return;
  uint32_t c = xkb_state_key_get_utf32(state_, keycode);
  if (c < 0x20 || c == 0x7F || c > 0x10FFFF) return;  // a control character: the key says it
  auto push = [&](char16_t unit) {
    Event text{EventType::Text};
    text.unit = unit;
    events_.push_back(text);
  };
  if (c >= 0x10000) {
    push(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    push(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    push(static_cast<char16_t>(c));
  }
}

// A held key repeats as key-downs without key-ups between them, as a
// keyboard's own repeat does on the platform.
void SeatInput::RepeatKey(uint64_t count) {
  if (!repeating_ || !state_) return;
  // A wait that overslept does not pour out a burst of keys.
  count = std::min<uint64_t>(count, 4);
  for (uint64_t i = 0; i < count; ++i) KeyEvent(*repeating_, true);
}

void SeatInput::StopRepeat() {
  if (!repeating_) return;
  repeating_.reset();
  if (armRepeat) armRepeat(0, 0);
}

void SeatInput::FollowCapabilities(wl_seat* seat, uint32_t capabilities) {
  const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER,
             keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD,
             touch = capabilities & WL_SEAT_CAPABILITY_TOUCH;
  if (pointer && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_) {
    wl_pointer_release(pointer_);
    pointer_ = nullptr;
  }
  if (keyboard && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
  if (touch && !touch_) {
    touch_ = wl_seat_get_touch(seat);
    wl_touch_add_listener(touch_, &kTouchListener, this);
  } else if (!touch && touch_) {
    wl_touch_release(touch_);
    touch_ = nullptr;
  }
  if (!pointer || !keyboard || !touch) Reset();
}

void SeatInput::ReleaseDevices() {
  if (pointer_) wl_pointer_release(pointer_);
  if (keyboard_) wl_keyboard_release(keyboard_);
  if (touch_) wl_touch_release(touch_);
  pointer_ = nullptr;
  keyboard_ = nullptr;
  touch_ = nullptr;
  Reset();
}

}  // namespace host
