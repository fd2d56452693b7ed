// The Wayland screen's input: tables of the compositor's pointer, touch and
// keyboard calls fed to the listeners as they are, and the host events
// that come out. The device screen stands at scale 3 from (0, 240) on a
// 720 x 1440 buffer at buffer scale 2 (a 360 x 720 window on a phone's
// panel), so a surface point (x, y) is the buffer pixel (2x, 2y).
#include "host/wayland/seat_input.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::Event;
using host::EventType;
using host::SeatInput;

// SurfaceX and SurfaceY divide by this and SetLayout is given it to multiply by; the two must
// agree, or each tap lands on another device pixel.
constexpr int kBufferScale = 2;

// The width allows 720 / 240 = 3 and the height 1440 / 320 = 4.5, so the screen stands at 3. It is
// then 960 rows high, and half of the 480 left over is the 240 above it.
host::WindowLayout PanelLayout() { return host::FitScreen(240, 320, 720, 1440); }

// A surface coordinate of the device pixel (x, y)'s centre.
wl_fixed_t SurfaceX(int x) { return wl_fixed_from_double((x * 3 + 1.5) / kBufferScale); }
// The 1.5 is half of a device pixel's 3 buffer pixels, which keeps the point away from the edges
// where rounding could tip it into a neighbour. Row 150 is buffer row 240 + 450 + 1.5 = 691.5, so
// 345.75 on the surface.
wl_fixed_t SurfaceY(int y) { return wl_fixed_from_double((240 + y * 3 + 1.5) / kBufferScale); }

struct Seen {
  EventType type;
  int x = 0, y = 0;
  bool operator==(const Seen&) const = default;
};

// Takes the events out as it reads them. Events of every type are kept, so one that should not
// have come shows up as a mismatch instead of being passed over.
std::vector<Seen> Pointers(std::deque<Event>& events) {
  std::vector<Seen> seen;
  for (const Event& e : events) seen.push_back({e.type, e.x, e.y});
  events.clear();
  return seen;
}

// ---- The pointer -------------------------------------------------------------

struct PointerStep {
  // x and y matter to Enter and Motion alone: a Wayland button event carries no position, so a
  // press must land where the last entry or motion left the pointer.
  enum Kind { Enter, Motion, Press, Release, RightPress } kind;
  wl_fixed_t x = 0, y = 0;
};

TEST(SeatInput, PointerLeftButtonIsTheStylus) {
  // Surface row 60 is buffer row 120, well above row 240 where the screen begins.
  const wl_fixed_t marginY = wl_fixed_from_int(60);  // the margin above the screen
  struct Case {
    const char* name;
    std::vector<PointerStep> steps;
    std::vector<Seen> events;
  };
  // Where a stroke begins decides what becomes of it. A press in the margin starts none, so its
  // release is silent too; one begun on the screen goes on in the margin with its position
  // clamped, so a drag from row 5 up to the margin reports row 0 and lifts there.
  const Case cases[] = {
      {"a tap on a device pixel",
       {{PointerStep::Enter, SurfaceX(100), SurfaceY(150)}, {PointerStep::Press}, {PointerStep::Release}},
       {{EventType::PointerDown, 100, 150}, {EventType::PointerUp, 100, 150}}},
      {"the last pixels of the screen",
       {{PointerStep::Enter, SurfaceX(239), SurfaceY(319)}, {PointerStep::Press}, {PointerStep::Release}},
       {{EventType::PointerDown, 239, 319}, {EventType::PointerUp, 239, 319}}},
      {"moves count only while pressed",
       {{PointerStep::Enter, SurfaceX(10), SurfaceY(10)},
        {PointerStep::Motion, SurfaceX(20), SurfaceY(30)},
        {PointerStep::Press},
        {PointerStep::Motion, SurfaceX(40), SurfaceY(50)},
        {PointerStep::Release},
        {PointerStep::Motion, SurfaceX(60), SurfaceY(70)}},
       {{EventType::PointerDown, 20, 30}, {EventType::PointerMove, 40, 50}, {EventType::PointerUp, 40, 50}}},
      {"a press in the margin goes nowhere, nor its release",
       {{PointerStep::Enter, SurfaceX(100), marginY}, {PointerStep::Press}, {PointerStep::Release}},
       {}},
      {"a drag into the margin stays at the screen's edge",
       {{PointerStep::Enter, SurfaceX(100), SurfaceY(5)},
        {PointerStep::Press},
        {PointerStep::Motion, SurfaceX(100), marginY},
        {PointerStep::Release}},
       {{EventType::PointerDown, 100, 5}, {EventType::PointerMove, 100, 0}, {EventType::PointerUp, 100, 0}}},
      {"the right button is no stylus",
       {{PointerStep::Enter, SurfaceX(100), SurfaceY(150)}, {PointerStep::RightPress}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new SeatInput for each case, so that a button still down or a position kept from one case
    // cannot change the next.
    SeatInput input;
    input.SetLayout(PanelLayout(), kBufferScale);
    int cursors = 0;
    input.setCursor = [&](wl_pointer*, uint32_t) { ++cursors; };
    const wl_pointer_listener& l = SeatInput::kPointerListener;
    for (const PointerStep& s : c.steps) {
      switch (s.kind) {
        // The listeners get their object through the data pointer, which is why &input comes
        // first. There is no compositor here, so the proxies and the surface are null and the
        // handlers must do their work without them.
        case PointerStep::Enter: l.enter(&input, nullptr, 1, nullptr, s.x, s.y); break;
        case PointerStep::Motion: l.motion(&input, nullptr, 0, s.x, s.y); break;
        case PointerStep::Press: l.button(&input, nullptr, 2, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED); break;
        case PointerStep::Release:
          l.button(&input, nullptr, 3, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
          break;
        case PointerStep::RightPress:
          l.button(&input, nullptr, 2, 0, BTN_RIGHT, WL_POINTER_BUTTON_STATE_PRESSED);
          break;
      }
    }
    EXPECT_EQ(Pointers(input.Events()), c.events);
    // This holds because each case enters exactly once; a case with a second Enter would need its
    // own count.
    EXPECT_EQ(cursors, 1) << "the pointer's entry sets the cursor image";
  }
}

// ---- Touch -----------------------------------------------------------------------

struct TouchStep {
  // Cancel has no id, in the protocol as here: it ends the whole touch sequence and not one
  // finger.
  enum Kind { Down, Motion, Up, Cancel } kind;
  int32_t id = 0;
  wl_fixed_t x = 0, y = 0;
};

TEST(SeatInput, FirstTouchPointIsTheStylusAndCancelLiftsIt) {
  struct Case {
    const char* name;
    std::vector<TouchStep> steps;
    std::vector<Seen> events;
  };
  // The finger that went down first owns the stylus until its own up or a cancel, and other ids
  // are dropped meanwhile. After a cancel the late up of id 7 and a second cancel must add
  // nothing, or the program would see the stylus lifted twice. In the last case row 700 is buffer
  // row 1400, below the screen's end at 240 + 960 = 1200.
  const Case cases[] = {
      {"a tap",
       {{TouchStep::Down, 4, SurfaceX(30), SurfaceY(40)}, {TouchStep::Up, 4}},
       {{EventType::PointerDown, 30, 40}, {EventType::PointerUp, 30, 40}}},
      {"a second finger is ignored",
       {{TouchStep::Down, 1, SurfaceX(30), SurfaceY(40)},
        {TouchStep::Down, 2, SurfaceX(200), SurfaceY(300)},
        {TouchStep::Motion, 2, SurfaceX(210), SurfaceY(310)},
        {TouchStep::Up, 2},
        {TouchStep::Motion, 1, SurfaceX(35), SurfaceY(45)},
        {TouchStep::Up, 1}},
       {{EventType::PointerDown, 30, 40}, {EventType::PointerMove, 35, 45}, {EventType::PointerUp, 35, 45}}},
      {"a cancel lifts the stylus where it was last, once",
       {{TouchStep::Down, 7, SurfaceX(30), SurfaceY(40)},
        {TouchStep::Motion, 7, SurfaceX(50), SurfaceY(60)},
        {TouchStep::Cancel},
        {TouchStep::Up, 7},
        {TouchStep::Cancel}},
       {{EventType::PointerDown, 30, 40}, {EventType::PointerMove, 50, 60}, {EventType::PointerUp, 50, 60}}},
      {"after a cancel the next touch is the stylus",
       {{TouchStep::Down, 1, SurfaceX(30), SurfaceY(40)},
        {TouchStep::Cancel},
        {TouchStep::Down, 2, SurfaceX(100), SurfaceY(110)},
        {TouchStep::Up, 2}},
       {{EventType::PointerDown, 30, 40},
        {EventType::PointerUp, 30, 40},
        {EventType::PointerDown, 100, 110},
        {EventType::PointerUp, 100, 110}}},
      {"a touch in the margin goes nowhere",
       {{TouchStep::Down, 1, SurfaceX(30), wl_fixed_from_int(700)}, {TouchStep::Up, 1}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeatInput input;
    input.SetLayout(PanelLayout(), kBufferScale);
    const wl_touch_listener& l = SeatInput::kTouchListener;
    for (const TouchStep& s : c.steps) {
      switch (s.kind) {
        case TouchStep::Down: l.down(&input, nullptr, 1, 0, nullptr, s.id, s.x, s.y); break;
        case TouchStep::Motion: l.motion(&input, nullptr, 0, s.id, s.x, s.y); break;
        case TouchStep::Up: l.up(&input, nullptr, 2, 0, s.id); break;
        case TouchStep::Cancel: l.cancel(&input, nullptr); break;
      }
      // The protocol closes a group of touch events with a frame; here each step is a group of its
      // own.
      l.frame(&input, nullptr);
    }
    EXPECT_EQ(Pointers(input.Events()), c.events);
  }
}

// ---- Fractional scales -------------------------------------------------------------

// At a fractional scale the buffer has the surface's size times the scale
// in pixels and the device screen stands at a whole scale in those: a tap
// at a surface point lands on the device pixel under the buffer pixel at
// that point times the scale, by the pointer and by touch alike.
TEST(SeatInput, TapsAtFractionalScalesLandOnTheDevicePixelUnderThem) {
  struct Case {
    const char* name;
    int surfaceWidth, surfaceHeight;
    // The scale in 120ths, the unit of Wayland's fractional scale protocol: 180 is 1.5, 150 is
    // 1.25 and 210 is 1.75.
    int per120;
    double x, y;  // surface coordinates
    // Empty where the point is in the margin and no event may come.
    std::optional<host::DevicePoint> lands;
  };
  // 480 x 640 at 1.5: a 720 x 960 buffer, the screen at 3 from (0, 0).
  // 360 x 720 at 1.25: 450 x 900, the screen at 1 from (105, 290).
  // 360 x 720 at 1.75: 630 x 1260, the screen at 2 from (75, 310).
  const Case cases[] = {
      {"1.5, the first device pixel", 480, 640, 180, 0.5, 0.5, host::DevicePoint{0, 0}},
      {"1.5, just before the second device pixel", 480, 640, 180, 1.99, 3.99, host::DevicePoint{0, 1}},
      {"1.5, on the second device pixel's edge", 480, 640, 180, 2.0, 4.0, host::DevicePoint{1, 2}},
      {"1.5, the screen's last pixel", 480, 640, 180, 479.9, 639.9, host::DevicePoint{239, 319}},
      {"1.25, the screen's first pixel", 360, 720, 150, 84.0, 232.0, host::DevicePoint{0, 0}},
      {"1.25, the margin left of it", 360, 720, 150, 83.9, 232.0, std::nullopt},
      {"1.25, the screen's last pixel", 360, 720, 150, 275.9, 487.9, host::DevicePoint{239, 319}},
      {"1.25, the margin right of it", 360, 720, 150, 276.0, 487.9, std::nullopt},
      {"1.75, inside", 360, 720, 210, 100.0, 400.0, host::DevicePoint{50, 195}},
      {"1.75, the screen's first pixel", 360, 720, 210, 42.86, 177.15, host::DevicePoint{0, 0}},
      {"1.75, the margin above it", 360, 720, 210, 42.86, 177.1, std::nullopt},
  };
  // The edge cases stand just either side of a buffer pixel. At 1.5, 3.99 is buffer row 5.985,
  // which is device row 1, while 4.0 is row 6 and device row 2. At 1.25, 83.9 is column 104.875,
  // short of the screen's first at 105. At 1.75, 177.15 is row 310.01 and on the screen, 177.1 is
  // row 309.9 and above it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::SurfaceScale scale = host::SurfaceScale::Fraction(c.per120);
    // The layout comes from the planned frame and not from numbers in the table, so the test also
    // ties the plan to the input. For 450 x 900 the width allows 1.875, cut to 1, and the margins
    // are (450 - 240) / 2 = 105 and (900 - 320) / 2 = 290.
    const host::FrameGeometry frame = host::PlanFrame(240, 320, c.surfaceWidth, c.surfaceHeight, scale);
    std::vector<Seen> expected;
    if (c.lands)
      expected = {{EventType::PointerDown, c.lands->x, c.lands->y}, {EventType::PointerUp, c.lands->x, c.lands->y}};
    // wl_fixed_t holds 256ths, so 42.86 becomes 42.859; times 1.75 that is 75.004, still just
    // inside column 75. A new case nearer to an edge than a 256th could fall on the other side.
    const wl_fixed_t x = wl_fixed_from_double(c.x), y = wl_fixed_from_double(c.y);

    SeatInput pointer;
    pointer.SetLayout(frame.layout, scale);
    const wl_pointer_listener& p = SeatInput::kPointerListener;
    p.enter(&pointer, nullptr, 1, nullptr, x, y);
    p.button(&pointer, nullptr, 2, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    p.button(&pointer, nullptr, 3, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    EXPECT_EQ(Pointers(pointer.Events()), expected) << "by the pointer";

    // A second object, so that a stylus the pointer left down could not hide or alter what the
    // touch does.
    SeatInput touch;
    touch.SetLayout(frame.layout, scale);
    const wl_touch_listener& t = SeatInput::kTouchListener;
    // Touch id 0 is an ordinary finger, so it cannot double as the mark for no finger. No frame
    // follows here, and the events are expected all the same.
    t.down(&touch, nullptr, 1, 0, nullptr, 0, x, y);
    t.up(&touch, nullptr, 2, 0, 0);
    EXPECT_EQ(Pointers(touch.Events()), expected) << "by touch";
  }
}

// ---- The keyboard ------------------------------------------------------------------

// A US keymap as the compositor shares it: a file of its text.
class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(xkb_, nullptr);
    // The layout is named outright because the cases depend on it, such as Shift and the 1 key
    // typing an exclamation mark.
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    keymap_ = xkb_keymap_new_from_names(xkb_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap_, nullptr) << "no US keymap (xkb-data)";
    // No timer runs in these tests: the requests to arm one are only written down, and the tests
    // call RepeatKey themselves where a timer would have expired. An entry of {0, 0} is the
    // request to stop.
    input_.armRepeat = [this](int delay, int interval) { timers_.push_back({delay, interval}); };
    ShareKeymap();
  }
  // GoogleTest runs TearDown even when an assertion in SetUp failed, so either pointer may still
  // be null here. The keymap is let go before its context.
  void TearDown() override {
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkb_) xkb_context_unref(xkb_);
  }

  void ShareKeymap() {
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    ASSERT_NE(text, nullptr);
    std::string keymap(text);
    // xkbcommon hands over the string as allocated memory that the caller must free, hence the
    // copy first.
    free(text);
    // The descriptor is not closed in this fixture: as with a real keymap event, it belongs to the
    // receiver once passed on.
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The terminating null is written and counted in the size told to the listener, as compositors
    // do for this format.
    ASSERT_EQ(write(fd, keymap.c_str(), keymap.size() + 1), static_cast<ssize_t>(keymap.size() + 1));
    SeatInput::kKeyboardListener.keymap(&input_, nullptr, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                        static_cast<uint32_t>(keymap.size() + 1));
  }

  // Modifier masks have one bit for each modifier at its index in the keymap, so index 2 would be
  // the mask 4. Asking the keymap keeps the tests free of fixed positions.
  uint32_t Mask(const char* modifier) const { return 1u << xkb_keymap_mod_get_index(keymap_, modifier); }

  // Takes the kernel's key code, as the Wayland event does. An xkb keycode is that plus 8, and
  // adding it is left to the receiver, so it must not be added here.
  void Key(uint32_t key, bool down) {
    SeatInput::kKeyboardListener.key(&input_, nullptr, 1, 0, key,
                                     down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }
  void Modifiers(uint32_t depressed) {
    // Only the depressed mask is set; latched, locked and the layout group stay 0, so Caps Lock
    // and Num Lock are off in these tests.
    SeatInput::kKeyboardListener.modifiers(&input_, nullptr, 1, depressed, 0, 0, 0);
  }

  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  // One object serves all the cases of a test, so a case must drain the events and release its
  // keys and modifiers before the next.
  SeatInput input_;
  std::vector<std::pair<int, int>> timers_;  // each arming: delay and interval
};

struct KeySeen {
  EventType type;
  uint32_t virtualKey = 0;
  bool control = false, shift = false;
  // Set for Text events, one UTF-16 unit each; 0 for key events.
  char16_t unit = 0;
  bool operator==(const KeySeen&) const = default;
};

std::vector<KeySeen> Keys(std::deque<Event>& events) {
  std::vector<KeySeen> seen;
  for (const Event& e : events) seen.push_back({e.type, e.virtualKey, e.control, e.shift, e.unit});
  events.clear();
  return seen;
}

TEST_F(Keyboard, KeysComeAsVirtualKeysWithTheirModifiersAndTextWhileTextInputRuns) {
  const uint32_t shift = Mask(XKB_MOD_NAME_SHIFT), control = Mask(XKB_MOD_NAME_CTRL);
  struct Case {
    const char* name;
    bool textInput;
    uint32_t modifiers;
    uint32_t key;
    std::vector<KeySeen> events;  // of the press and the release
  };
  // Text comes between the key-down and the key-up and carries neither a virtual key nor
  // modifiers: Shift and 1 give '1' with shift set on both key events, but a bare exclamation mark
  // as text. The keypad's 7 stays the digit though Num Lock is off, where xkb alone would call it
  // Home.
  const Case cases[] = {
      {"an arrow", false, 0, KEY_LEFT, {{EventType::KeyDown, VK_LEFT}, {EventType::KeyUp, VK_LEFT}}},
      {"the soft key", false, 0, KEY_F1, {{EventType::KeyDown, VK_F1}, {EventType::KeyUp, VK_F1}}},
      {"the turn", false, 0, KEY_F9, {{EventType::KeyDown, VK_F9}, {EventType::KeyUp, VK_F9}}},
      {"the keypad's Enter", false, 0, KEY_KPENTER,
       {{EventType::KeyDown, VK_RETURN}, {EventType::KeyUp, VK_RETURN}}},
      {"a keypad digit without Num Lock", false, 0, KEY_KP7, {{EventType::KeyDown, '7'}, {EventType::KeyUp, '7'}}},
      {"a letter, no text input", false, 0, KEY_A, {{EventType::KeyDown, 'A'}, {EventType::KeyUp, 'A'}}},
      {"a letter typed", true, 0, KEY_A,
       {{EventType::KeyDown, 'A'}, {EventType::Text, 0, false, false, u'a'}, {EventType::KeyUp, 'A'}}},
      {"Shift and a digit typed", true, shift, KEY_1,
       {{EventType::KeyDown, '1', false, true},
        {EventType::Text, 0, false, false, u'!'},
        {EventType::KeyUp, '1', false, true}}},
      {"Ctrl and a letter types nothing", true, control, KEY_S,
       {{EventType::KeyDown, 'S', true, false}, {EventType::KeyUp, 'S', true, false}}},
      {"Return types no text", true, 0, KEY_ENTER,
       {{EventType::KeyDown, VK_RETURN}, {EventType::KeyUp, VK_RETURN}}},
      {"a key the device lacks", false, 0, KEY_F5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input_.SetTextInput(c.textInput);
    // Sent before the key, since a key event holds no modifiers and is read with the state last
    // told.
    Modifiers(c.modifiers);
    Key(c.key, true);
    Key(c.key, false);
    // Without this the Shift of one case would still be held in the next.
    Modifiers(0);
    EXPECT_EQ(Keys(input_.Events()), c.events);
  }
}

// The keymap is compiled at the first key that needs it: the modifiers the
// compositor sent before (held when the focus came) count for that key,
// with the first keymap and with one sent again.
TEST_F(Keyboard, ModifiersSentBeforeTheFirstKeyCountForIt) {
  const uint32_t shift = Mask(XKB_MOD_NAME_SHIFT);
  // No text event is expected, because this test never turns text input on.
  const std::vector<KeySeen> shifted = {{EventType::KeyDown, '1', false, true},
                                        {EventType::KeyUp, '1', false, true}};
  for (const char* keymap : {"the first keymap", "a keymap sent again"}) {
    SCOPED_TRACE(keymap);
    Modifiers(shift);
    Key(KEY_1, true);
    Key(KEY_1, false);
    Modifiers(0);
    EXPECT_EQ(Keys(input_.Events()), shifted);
    // The new keymap arrives before the next round's modifiers, so in the second round they again
    // come between a keymap and the first key that uses it. What the last round shares is not
    // used.
    ShareKeymap();
  }
}

TEST_F(Keyboard, AHeldKeyRepeatsAtTheCompositorsRateUntilLetGo) {
  struct Case {
    const char* name;
    int rate, delay;  // the compositor's repeat_info
    uint32_t key;
    // How many expirations one call of RepeatKey reports, more than one when the program was late
    // to look.
    uint64_t expirations;
    std::vector<std::pair<int, int>> timers;
    int repeats;
  };
  // The interval is 1000 ms divided by the rate: 25 a second gives 40, 50 gives 20. A late wait is
  // capped, so 1000 expirations yield 4 repeats. At rate 0, and for Shift, nothing is armed on the
  // press, so no stop is asked for on the release either and the list stays empty.
  const Case cases[] = {
      {"an arrow at 25 a second after 600 ms", 25, 600, KEY_DOWN, 2, {{600, 40}, {0, 0}}, 2},
      {"another rate", 50, 200, KEY_DOWN, 1, {{200, 20}, {0, 0}}, 1},
      {"an overslept wait gives a few, not a burst", 25, 600, KEY_DOWN, 1000, {{600, 40}, {0, 0}}, 4},
      {"no repeat at a rate of 0", 0, 600, KEY_DOWN, 3, {}, 0},
      {"Shift does not repeat", 25, 600, KEY_LEFTSHIFT, 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timers_.clear();
    SeatInput::kKeyboardListener.repeat_info(&input_, nullptr, c.rate, c.delay);
    Key(c.key, true);
    // Drops the key-down of the press itself, so that what is counted below is repeats alone.
    input_.Events().clear();
    input_.RepeatKey(c.expirations);
    int repeats = 0;
    for (const Event& e : input_.Events()) repeats += e.type == EventType::KeyDown;
    EXPECT_EQ(repeats, c.repeats);
    EXPECT_EQ(input_.Events().size(), static_cast<size_t>(c.repeats)) << "a repeat is a key-down alone";
    input_.Events().clear();
    Key(c.key, false);
    // An expiration that comes in after the release, as can happen when the timer ran out just
    // before it was stopped; it must not bring the key back down.
    input_.RepeatKey(1);
    std::vector<KeySeen> after = Keys(input_.Events());
    // An assertion and not an expectation, since the next line reads the first element.
    ASSERT_EQ(after.size(), 1u) << "only the key-up, no repeat after it";
    EXPECT_EQ(after[0].type, EventType::KeyUp);
    EXPECT_EQ(timers_, c.timers);
  }
}

// No repeat_info is sent here, yet the press is expected to arm the timer, so SeatInput must have
// a rate before the compositor names one. Its numbers are left unchecked.
TEST_F(Keyboard, TheFocusLeavingStopsTheRepeat) {
  Key(KEY_UP, true);
  input_.Events().clear();
  SeatInput::kKeyboardListener.leave(&input_, nullptr, 2, nullptr);
  input_.RepeatKey(1);
  // Empty also means that the leaving itself makes no key-up for the key still held.
  EXPECT_TRUE(input_.Events().empty());
  ASSERT_EQ(timers_.size(), 2u);
  EXPECT_EQ(timers_[1], (std::pair<int, int>{0, 0}));
}

// ---- The serial for a request for the front ----------------------------------

// A compositor brings a window to the front for a token asked for with the
// serial of the user's last press, touch or key; motion carries none.
TEST(SeatInput, TheLastPressTouchOrKeyGivesTheSerialForTheFront) {
  struct Step {
    enum Kind { Enter, Motion, Press, Release, TouchDown, TouchUp, Key } kind;
    // Motion events have no serial in the protocol, so the 0 given for those steps is never passed
    // on.
    uint32_t serial;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<uint32_t> serial;
  };
  // A button's release replaces the serial of its press, 4 becoming 5, but a finger's lifting does
  // not: after down 8 and up 9 the answer is still 8. The serial of the pointer's entry, 3, never
  // counts.
  const Case cases[] = {
      {"nothing yet", {}, std::nullopt},
      {"the pointer only entered and moved", {{Step::Enter, 3}, {Step::Motion, 0}}, std::nullopt},
      {"a press", {{Step::Enter, 3}, {Step::Press, 4}, {Step::Motion, 0}}, 4},
      {"a press let go", {{Step::Enter, 3}, {Step::Press, 4}, {Step::Release, 5}}, 5},
      {"a touch", {{Step::TouchDown, 8}}, 8},
      {"a touch lifted", {{Step::TouchDown, 8}, {Step::TouchUp, 9}}, 8},
      {"a key after a press", {{Step::Enter, 3}, {Step::Press, 4}, {Step::Key, 12}}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeatInput input;
    input.SetLayout(PanelLayout(), kBufferScale);
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Enter:
          SeatInput::kPointerListener.enter(&input, nullptr, s.serial, nullptr, SurfaceX(10), SurfaceY(10));
          break;
        case Step::Motion:
          SeatInput::kPointerListener.motion(&input, nullptr, 0, SurfaceX(20), SurfaceY(20));
          break;
        case Step::Press:
          SeatInput::kPointerListener.button(&input, nullptr, s.serial, 0, BTN_LEFT,
                                             WL_POINTER_BUTTON_STATE_PRESSED);
          break;
        case Step::Release:
          SeatInput::kPointerListener.button(&input, nullptr, s.serial, 0, BTN_LEFT,
                                             WL_POINTER_BUTTON_STATE_RELEASED);
          break;
        case Step::TouchDown:
          SeatInput::kTouchListener.down(&input, nullptr, s.serial, 0, nullptr, 1, SurfaceX(30),
                                         SurfaceY(40));
          break;
        case Step::TouchUp: SeatInput::kTouchListener.up(&input, nullptr, s.serial, 0, 1); break;
        case Step::Key:
          // This SeatInput was never given a keymap, so the serial must be noted even for a key
          // that cannot be translated.
          SeatInput::kKeyboardListener.key(&input, nullptr, s.serial, 0, KEY_A,
                                           WL_KEYBOARD_KEY_STATE_PRESSED);
          break;
      }
    }
    EXPECT_EQ(input.LastInputSerial(), c.serial);
  }
}

}  // namespace
