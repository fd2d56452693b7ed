// The BUTTON, EDIT and STATIC controls on the headless screen, as children
// of a window that records the notifications they send: editing, the caret
// and the selection, the limit, focus and the host's text input, clicks by
// stylus and keyboard, images, and the pixels that show state.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "gdi/icon.h"
#include "gdi/text_engine.h"
#include "host/screen.h"
#include "tests/support/headless_platform.h"
#include "user/controls.h"
#include "user/window.h"

namespace {

// One WM_COMMAND as the parent saw it. The text is a copy made at that moment, so a test can tell
// whether a control changed its text before or after notifying, even when the text has changed
// again since.
struct Notification {
  HWND from;
  WORD id;
  WORD code;
  std::u16string text;  // the control's text when the parent heard it
};

// Global because a window procedure has no way to reach the fixture. It outlives a single test, so
// SetUp clears it, and tests clear it again when the setup itself could leave entries.
std::vector<Notification> g_notifications;  // every WM_COMMAND the parent got

// Records each WM_COMMAND and answers 0; all other messages get the default handling. The
// control's handle comes in lParam, its id in the low word of wParam and the notification code in
// the high word.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    HWND from = reinterpret_cast<HWND>(lParam);
    user::Window* control = user::FromHandle(from);
    // The text is read from the window object directly, not by a message, so recording sends
    // nothing back to the control in the middle of its notification. A handle with no window
    // object records an empty text.
    g_notifications.push_back({from, LOWORD(wParam), HIWORD(wParam), control ? control->title : u""});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr COLORREF kParentColor = RGB(0, 200, 0);  // no control paints in it

// A COLORREF as the 0x00RRGGBB of a presented pixel.
uint32_t PixelOf(COLORREF color) {
  // A COLORREF holds red in its lowest byte, a presented pixel holds it in the third, so red and
  // blue change places. RGB(0, 200, 0) gives 0x00C800, and RGB(1, 2, 3), which is 0x030201, gives
  // 0x010203.
  return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
         GetBValue(color);
}

// Expected positions are computed from the text engine's own measurements, so the tests hold for
// whatever font metrics it has.
int TextWidth(std::u16string_view text) { return gdi::TextEngine::Instance().MeasureWidth(text); }
int LineHeight() { return gdi::TextEngine::Instance().LineHeight(); }

class ControlsTest : public ::testing::Test {
 protected:
  // Runs before each test, after platform_ has been constructed as a member of the fixture. A
  // failed ASSERT here keeps the test body from running, so the tests can use parent_ without
  // checking it.
  void SetUp() override {
    testing_support::UseTestResources();
    g_notifications.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The background is a colour that the controls don't use. Where a control leaves a pixel of
    // its area unpainted, this green can show through and be told apart from the control's own
    // background.
    wc.hbrBackground = CreateSolidBrush(kParentColor);
    wc.lpszClassName = u"ControlParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
    parent_ =
        CreateWindowExW(0, u"ControlParent", u"Controls", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  // A visible child at (x, y) of the parent's client area.
  HWND Make(const char16_t* className, const char16_t* text, DWORD style, int id, int x, int y, int width,
            int height) {
    // For a child window the menu parameter carries the control id, which later comes back in
    // WM_COMMAND. The int is widened to pointer size first, so the cast to HMENU doesn't change
    // its value.
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                   parent_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a handle.
    EXPECT_NE(control, nullptr);
    return control;
  }
  // The defaults keep controls apart: this edit covers y 10 to 28 and the default button 60 to 84.
  // ES_AUTOHSCROLL is on so that the width of 120 doesn't stop typed text.
  HWND MakeEdit(DWORD style = WS_BORDER | ES_AUTOHSCROLL, int y = 10, int width = 120, int height = 18) {
    return Make(user::kEditClass, u"", style, kEditId, 10, y, width, height);
  }
  HWND MakeButton(DWORD style = BS_PUSHBUTTON, int id = kButtonId, int y = 60) {
    return Make(user::kButtonClass, u"OK", style, id, 10, y, 60, 24);
  }

  // Moves the focus at once, without going through the event queue. Events pushed earlier but not
  // yet pumped are therefore handled with the new focus, so pump first when they are meant for the
  // old one.
  static void Focus(HWND control) { user::SetFocusInternal(user::FromHandle(control)); }
  static std::u16string TextOf(HWND control) { return user::FromHandle(control)->title; }
  // Asks for the selection through the out parameters and checks that the packed answer agrees.
  // The packed form has 16 bits for each position, which is enough for the short texts here.
  // Starting at 0xFFFF keeps an out parameter that was never written from passing as position 0.
  static std::pair<DWORD, DWORD> SelectionOf(HWND edit) {
    DWORD start = 0xFFFF, end = 0xFFFF;
    LRESULT packed =
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(LOWORD(packed), start);
    EXPECT_EQ(HIWORD(packed), end);
    return {start, end};
  }
  // Goes through WM_SETTEXT so that the control does its own work: an edit sends EN_CHANGE and
  // puts the caret at the start. Select after setting the text, not before.
  static void SetText(HWND control, const char16_t* text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }

  // Pushes one half of a keystroke, so a test can look at the control between key-down and key-up
  // or hold Shift around another key. Nothing happens until the queue is pumped.
  void PushKeyEvent(host::EventType type, uint32_t virtualKey) {
    host::Event event{type};
    event.virtualKey = virtualKey;
    platform_.screen().Push(event);
  }
  // Takes screen coordinates, so callers add the control's rect. Like the keys, the event waits in
  // the queue for PumpUntilIdle.
  void PushPen(host::EventType type, int x, int y) { platform_.screen().Push({type, x, y}); }

  int Count(HWND from, WORD code) const {
    int n = 0;
    for (const Notification& h : g_notifications) n += (h.from == from && h.code == code);
    return n;
  }
  // Keeps the order of arrival, which Count can't show; comparing the whole list also catches
  // notifications that shouldn't be there.
  std::vector<WORD> CodesFrom(HWND from) const {
    std::vector<WORD> codes;
    for (const Notification& h : g_notifications)
      if (h.from == from) codes.push_back(h.code);
    return codes;
  }

  // The presented pixel at a point of a control's client area.
  uint32_t PixelIn(HWND control, int x, int y) const {
    // Adds the control's place on the screen to the point. It reads what was last presented, so
    // pump after a change before looking at pixels.
    const user::Window* w = user::FromHandle(control);
    return platform_.Pixel(w->rect.left + x, w->rect.top + y);
  }

  static constexpr int kEditId = 100;
  static constexpr int kButtonId = 200;
  // Each test gets its own fixture object and so its own platform, which exists before SetUp
  // creates the parent window.
  testing_support::HeadlessPlatform platform_;
  HWND parent_ = nullptr;
};

// ---- Button -----------------------------------------------------------------

TEST_F(ControlsTest, StylusClicksWhenReleasedOnTheButton) {
  // A pen step says only whether it is over the button; the loop below turns that into coordinates
  // once the button exists.
  struct Pen {
    host::EventType type;
    bool inside;
  };
  using enum host::EventType;
  struct Case {
    const char* name;
    std::vector<Pen> pen;
    int clicks;
  } cases[] = {
      {"press and release inside", {{PointerDown, true}, {PointerUp, true}}, 1},
      {"release outside", {{PointerDown, true}, {PointerMove, false}, {PointerUp, false}}, 0},
      {"slide out and back in",
       {{PointerDown, true}, {PointerMove, false}, {PointerMove, true}, {PointerUp, true}},
       1},
      {"press outside, release inside", {{PointerDown, false}, {PointerMove, true}, {PointerUp, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new button, so a press left over from one case can't affect the next.
    HWND button = MakeButton();
    platform_.PumpUntilIdle();
    g_notifications.clear();
    const user::Window* w = user::FromHandle(button);
    // The button is 60 wide, so 20 from its left is inside and 100 is 40 pixels past its right
    // edge. The height of 5 is within its 24 rows in both cases, so only x decides.
    for (const Pen& p : c.pen)
      PushPen(p.type, p.inside ? w->rect.left + 20 : w->rect.left + 100, w->rect.top + 5);
    platform_.PumpUntilIdle();
    EXPECT_EQ(Count(button, BN_CLICKED), c.clicks);
    // The total must match as well: without BS_NOTIFY, taking the focus by pen sends nothing, and
    // no notification but the click may arrive.
    EXPECT_EQ(g_notifications.size(), static_cast<size_t>(c.clicks));
    DestroyWindow(button);
  }
}

TEST_F(ControlsTest, PenTakesTheFocusAndShowsThePressedFace) {
  HWND button = MakeButton();
  const user::Window* w = user::FromHandle(button);
  PushPen(host::EventType::PointerDown, w->rect.left + 5, w->rect.top + 5);
  platform_.PumpUntilIdle();
  EXPECT_EQ(user::FocusWindow(), w);
  // The focus mark is two pixels wide, so (3, 3) lies inside it and shows the face. The face takes
  // the focus colour only while pressed; after the release it is plain again although the button
  // keeps the focus.
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kFocusColor));
  EXPECT_EQ(Count(button, BN_CLICKED), 0);
  PushPen(host::EventType::PointerUp, w->rect.left + 5, w->rect.top + 5);
  platform_.PumpUntilIdle();
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kControlFace));
  EXPECT_EQ(Count(button, BN_CLICKED), 1);
}

TEST_F(ControlsTest, SpacePressesOnDownAndClicksOnUp) {
  HWND button = MakeButton();
  Focus(button);
  platform_.PumpUntilIdle();
  // Focused but not pressed, the face is still plain. This makes sure that the colour change below
  // comes from the key and not from the focus.
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kControlFace));
  PushKeyEvent(host::EventType::KeyDown, VK_SPACE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kFocusColor));
  EXPECT_EQ(Count(button, BN_CLICKED), 0);
  PushKeyEvent(host::EventType::KeyUp, VK_SPACE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kControlFace));
  EXPECT_EQ(Count(button, BN_CLICKED), 1);
  // A key-up without its key-down clicks nothing.
  PushKeyEvent(host::EventType::KeyUp, VK_SPACE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(Count(button, BN_CLICKED), 1);
}

TEST_F(ControlsTest, LosingTheFocusDropsThePress) {
  HWND button = MakeButton();
  Focus(button);
  PushKeyEvent(host::EventType::KeyDown, VK_SPACE);
  // This pump is needed before the focus moves. Focus acts at once while the key-down waits in the
  // queue, so without it the key would go to the parent and the button would never be pressed.
  platform_.PumpUntilIdle();
  Focus(parent_);
  PushKeyEvent(host::EventType::KeyUp, VK_SPACE);
  platform_.PumpUntilIdle();
  // The key-up goes to the parent, so the button has to drop its pressed look on losing the focus;
  // no later event would do it.
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kControlFace));
  EXPECT_EQ(Count(button, BN_CLICKED), 0);
}

TEST_F(ControlsTest, ClickMessageNotifiesTheParent) {
  // An id other than the default 200 shows that the notification carries the id given at creation.
  HWND button = MakeButton(BS_PUSHBUTTON, 321);
  // The button has no focus here and nothing is pumped, so the notification must be sent before
  // SendMessageW returns.
  EXPECT_EQ(SendMessageW(button, BM_CLICK, 0, 0), 0);
  ASSERT_EQ(g_notifications.size(), 1u);
  EXPECT_EQ(g_notifications[0].from, button);
  EXPECT_EQ(g_notifications[0].id, 321);
  EXPECT_EQ(g_notifications[0].code, BN_CLICKED);
}

TEST_F(ControlsTest, FocusNotificationsOnlyWithNotifyStyle) {
  struct Case {
    const char* name;
    DWORD style;
    std::vector<WORD> codes;
  } cases[] = {
      {"BS_NOTIFY", BS_PUSHBUTTON | BS_NOTIFY, {BN_SETFOCUS, BN_KILLFOCUS}},
      {"without BS_NOTIFY", BS_PUSHBUTTON, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND button = MakeButton(c.style);
    g_notifications.clear();
    Focus(button);
    Focus(parent_);
    // No pump is needed, since the focus change sends its notifications directly. The list
    // comparison checks their order, and for the plain style that there are none.
    EXPECT_EQ(CodesFrom(button), c.codes);
    DestroyWindow(button);
  }
}

// ---- Static -----------------------------------------------------------------

TEST_F(ControlsTest, IconStaticKeepsAndShowsItsIcon) {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101));
  ASSERT_NE(icon, nullptr);
  HWND control = Make(user::kStaticClass, u"", SS_ICON, 1, 20, 20, 40, 40);
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), 0);
  // Setting an image answers the one it replaces, so 0 here means the static had none. Further
  // down, setting null answers the icon and clears it, and setting the icon again answers 0.
  EXPECT_EQ(SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  // A bitmap request on an icon static answers null and changes nothing.
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0x1234), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  // The icon has to survive the refused bitmap request; an answer of null alone wouldn't show
  // that.
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);

  platform_.PumpUntilIdle();
  const gdi::IconImage* image = gdi::LookupIcon(icon);
  ASSERT_NE(image, nullptr);
  int opaque = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The control is 40 by 40 and the icon may be smaller. A point outside the image counts as
      // fully transparent, which also keeps the index within the pixel array.
      uint32_t source = x < image->width && y < image->height ? image->argb[y * image->width + x] : 0;
      // The top byte is alpha. At 255 the icon's colour must show unchanged, so 0xFF102030 is
      // expected as 0x102030; at 0 the dialog background must show. Partly transparent pixels are
      // not compared, as their colour depends on the blending.
      if ((source >> 24) == 255) {
        ++opaque;
        ASSERT_EQ(PixelIn(control, x, y), source & 0xFFFFFF) << x << "," << y;
      } else if (!(source >> 24)) {
        ASSERT_EQ(PixelIn(control, x, y), PixelOf(user::kDialogBackground)) << x << "," << y;
      }
    }
  // Without at least one opaque pixel the loop would pass for an icon that was never drawn.
  EXPECT_GT(opaque, 0);
}

TEST_F(ControlsTest, BitmapStaticKeepsABitmapOnly) {
  HWND control = Make(user::kStaticClass, u"", SS_BITMAP, 1, 20, 20, 40, 40);
  // An arbitrary number in place of a real bitmap handle; the test compares only the handles that
  // come back.
  auto bitmap = static_cast<LPARAM>(0x5678);
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, bitmap), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), bitmap);
  EXPECT_EQ(SendMessageW(control, STM_SETICON, 0x9999, 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  // Clearing answers the old bitmap, which shows that the STM_SETICON above left it in place.
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0), bitmap);
}

TEST_F(ControlsTest, TextStaticFillsItselfAndAlignsItsLine) {
  struct Case {
    const char* name;
    DWORD style;
    // Computed for a control 100 wide. If the text measured 20, the line would start at 0, at 50 -
    // 10 = 40 when centred and at 100 - 20 = 80 on the right.
    int textLeft;  // where the line's ink may start, from the control's left
  } cases[] = {
      {"SS_LEFT", SS_LEFT, 0},
      {"SS_CENTER", SS_CENTER, 50 - TextWidth(u"&Ab") / 2},
      {"SS_RIGHT", SS_RIGHT, 100 - TextWidth(u"&Ab")},
  };
  uint32_t background = PixelOf(user::kDialogBackground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With SS_NOPREFIX the ampersand is drawn as a character and not taken as a mnemonic mark, so
    // the measured width must include it.
    HWND control = Make(user::kStaticClass, u"&Ab", c.style | SS_NOPREFIX, 1, 20, 20, 100, 20);
    platform_.PumpUntilIdle();
    int inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x) {
        uint32_t pixel = PixelIn(control, x, y);
        // The static must paint its whole rectangle, including the part beside and below the text;
        // a green pixel would mean that the parent shows through.
        ASSERT_NE(pixel, PixelOf(kParentColor)) << x << "," << y;
        // The line sits at the top of the control. One pixel of tolerance on each side allows for
        // ink slightly outside the measured width.
        bool inLine = x >= c.textLeft - 1 && x < c.textLeft + TextWidth(u"&Ab") + 1 && y < LineHeight();
        if (!inLine) {
          ASSERT_EQ(pixel, background) << x << "," << y;
        }
        inked += pixel != background;
      }
    EXPECT_GT(inked, 0);
    // The next case puts its control at the same place, so this one has to go first.
    DestroyWindow(control);
  }
}

// ---- Dialog codes -----------------------------------------------------------
TEST_F(ControlsTest, DialogCodes) {
  struct Case {
    const char* name;
    const char16_t* className;
    DWORD style;
    LRESULT code;
  } cases[] = {
      {"push button", user::kButtonClass, BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {"default push button", user::kButtonClass, BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {"notifying push button", user::kButtonClass, BS_PUSHBUTTON | BS_NOTIFY,
       DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {"text static", user::kStaticClass, SS_LEFT, DLGC_STATIC},
      {"icon static", user::kStaticClass, SS_ICON, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = Make(c.className, u"", c.style, 1, 0, 0, 40, 20);
    // Compares the whole answer, so an extra flag fails too. BS_NOTIFY must not change a push
    // button's code. The message is sent directly, so it doesn't matter that the controls overlap.
    EXPECT_EQ(SendMessageW(control, WM_GETDLGCODE, 0, 0), c.code);
  }
}

// ---- Edit: editing ----------------------------------------------------------

// One scripted step of host input while the edit has the focus.
struct Step {
  // kType uses only the text; kKey and kShiftKey use only the key, the latter with Shift held down
  // around it.
  enum Kind { kType, kKey, kShiftKey } kind;
  std::u16string text;
  uint32_t key = 0;
};
Step Type(std::u16string text) { return {Step::kType, std::move(text)}; }
Step Key(uint32_t key) { return {Step::kKey, {}, key}; }
Step ShiftKey(uint32_t key) { return {Step::kShiftKey, {}, key}; }

// The pair takes units 1 and 2 and b is unit 3, so the caret may stand at 0, 1, 3 and 4. Position
// 2 would split the pair.
constexpr char16_t kPairText[] = u"a\U0001F600b";  // a, a surrogate pair, b: four units

struct EditCase {
  const char* name;
  std::u16string initial;
  // The first is the anchor, the second the caret, and they may be given backwards. With 3 and 1
  // the caret is at 1, so Shift+Right moves it to 2 and leaves 2 to 3 selected.
  int selStart, selEnd;  // EM_SETSEL after the text is set
  std::vector<Step> steps;
  std::u16string text;
  // In the order EM_GETSEL reports them, smaller first, whichever end the caret is on.
  DWORD start, end;  // the selection after the steps
  DWORD style = WS_BORDER | ES_AUTOHSCROLL;
  // Counted in UTF-16 units. With a limit of 2 and one unit of text, a surrogate pair would make
  // three, so it is refused whole. A selection about to be replaced frees its room: 1234 with the
  // first two selected takes a 9 at a limit of 4 and becomes 934.
  WPARAM limit = 0;  // EM_LIMITTEXT when not 0
};

TEST_F(ControlsTest, EditingKeysAndTypedText) {
  const EditCase cases[] = {
      {"typed characters go in at the caret", u"", 0, 0, {Type(u"abc")}, u"abc", 3, 3},
      {"control characters other than Backspace are no text", u"", 0, 0, {Type(u"a\tb\x1b")}, u"ab", 2, 2},
      {"Backspace deletes the character before the caret", u"abc", 2, 2, {Key(VK_BACK)}, u"ac", 1, 1},
      {"Backspace at the start deletes nothing", u"abc", 0, 0, {Key(VK_BACK)}, u"abc", 0, 0},
      {"Delete deletes the character after the caret", u"abc", 1, 1, {Key(VK_DELETE)}, u"ac", 1, 1},
      {"Delete at the end deletes nothing", u"abc", 3, 3, {Key(VK_DELETE)}, u"abc", 3, 3},
      {"Home goes to the start", u"abc", 2, 2, {Key(VK_HOME), Type(u"x")}, u"xabc", 1, 1},
      {"End goes to the end", u"abc", 1, 1, {Key(VK_END), Type(u"x")}, u"abcx", 4, 4},
      {"Left and Right move by one", u"abc", 3, 3, {Key(VK_LEFT), Key(VK_LEFT), Key(VK_RIGHT)}, u"abc", 2, 2},
      {"Left stops at the start", u"ab", 1, 1, {Key(VK_LEFT), Key(VK_LEFT)}, u"ab", 0, 0},
      {"Right stops at the end", u"ab", 1, 1, {Key(VK_RIGHT), Key(VK_RIGHT)}, u"ab", 2, 2},
      {"Shift+Left extends the selection",
       u"abc",
       3,
       3,
       {ShiftKey(VK_LEFT), ShiftKey(VK_LEFT)},
       u"abc",
       1,
       3},
      {"Shift+Right extends from the caret", u"abcd", 1, 1, {ShiftKey(VK_RIGHT)}, u"abcd", 1, 2},
      {"Shift+Home selects to the start", u"abc", 2, 2, {ShiftKey(VK_HOME)}, u"abc", 0, 2},
      {"Shift+End after Shift+Home keeps the anchor",
       u"abc",
       2,
       2,
       {ShiftKey(VK_HOME), ShiftKey(VK_END)},
       u"abc",
       2,
       3},
      {"Left collapses a selection to its left edge", u"abcd", 1, 3, {Key(VK_LEFT)}, u"abcd", 1, 1},
      {"Right collapses a selection to its right edge", u"abcd", 3, 1, {Key(VK_RIGHT)}, u"abcd", 3, 3},
      {"a backwards selection extends from its front", u"abcd", 3, 1, {ShiftKey(VK_RIGHT)}, u"abcd", 2, 3},
      {"typing replaces the selection", u"abcd", 1, 3, {Type(u"x")}, u"axd", 2, 2},
      {"Backspace deletes the selection", u"abcd", 0, 2, {Key(VK_BACK)}, u"cd", 0, 0},
      {"Delete deletes the selection", u"abcd", 1, 4, {Key(VK_DELETE)}, u"a", 1, 1},
      {"ES_NUMBER refuses a letter",
       u"",
       0,
       0,
       {Type(u"1a2")},
       u"12",
       2,
       2,
       WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER},
      {"the limit refuses a ninth digit",
       u"",
       0,
       0,
       {Type(u"123456789")},
       u"12345678",
       8,
       8,
       WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER,
       8},
      {"a full edit takes typing over a selection",
       u"1234",
       0,
       2,
       {Type(u"9")},
       u"934",
       1,
       1,
       WS_BORDER | ES_AUTOHSCROLL,
       4},
      {"Left steps over a surrogate pair", kPairText, 4, 4, {Key(VK_LEFT), Key(VK_LEFT)}, kPairText, 1, 1},
      {"Shift+Right selects a surrogate pair", kPairText, 1, 1, {ShiftKey(VK_RIGHT)}, kPairText, 1, 3},
      {"Backspace deletes a surrogate pair", kPairText, 3, 3, {Key(VK_BACK)}, u"ab", 1, 1},
      {"Delete deletes a surrogate pair", kPairText, 1, 1, {Key(VK_DELETE)}, u"ab", 1, 1},
      {"a typed surrogate pair goes in whole", u"a", 1, 1, {Type(u"\U0001F600")}, u"a\U0001F600", 3, 3},
      {"a surrogate pair is not split by the limit",
       u"a",
       1,
       1,
       {Type(u"\U0001F600")},
       u"a",
       1,
       1,
       WS_BORDER | ES_AUTOHSCROLL,
       2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeEdit(c.style);
    SetText(edit, c.initial.c_str());
    if (c.limit) SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
    // Comes after the text, because setting the text moves the caret to the start. Focus follows
    // and must leave the selection as it is.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
    Focus(edit);
    for (const Step& step : c.steps) {
      if (step.kind == Step::kType) platform_.PushText(step.text);
      // Shift is pushed as its own key-down before the key and its own key-up after it. The queue
      // keeps the order, so one pump after all the steps is enough.
      if (step.kind == Step::kShiftKey) PushKeyEvent(host::EventType::KeyDown, VK_SHIFT);
      if (step.kind != Step::kType) platform_.PushKey(step.key);
      if (step.kind == Step::kShiftKey) PushKeyEvent(host::EventType::KeyUp, VK_SHIFT);
    }
    platform_.PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), c.text);
    EXPECT_EQ(SelectionOf(edit), std::make_pair(c.start, c.end));
    DestroyWindow(edit);
  }
}

TEST_F(ControlsTest, SetSelectionForms) {
  struct Case {
    const char* name;
    int start, end;
    DWORD selStart, selEnd;
  } cases[] = {
      {"a range", 1, 3, 1, 3},
      {"an end of -1 is the text's end", 2, -1, 2, 5},
      {"an end past the text is its end", 1, 99, 1, 5},
      {"start past end is swapped", 4, 1, 1, 4},
      {"a start of -1 drops the selection and leaves the caret", -1, 0, 3, 3},
      {"positions past the text are its end", 40, 50, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeEdit();
    SetText(edit, u"hello");
    // Each case starts from a selection of 0 to 3 with the caret at 3. That is why a start of -1
    // is expected to leave 3, 3.
    SendMessageW(edit, EM_SETSEL, 0, 3);
    EXPECT_EQ(SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end), 0);
    EXPECT_EQ(SelectionOf(edit), std::make_pair(c.selStart, c.selEnd));
    DestroyWindow(edit);
  }
  HWND edit = MakeEdit();
  SetText(edit, kPairText);
  SendMessageW(edit, EM_SETSEL, 2, 2);  // between the pair's halves
  // The position moves back to the start of the pair, from 2 to 1, and not on to 3.
  EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{1}, DWORD{1}));
  // The packed answer alone, without the out parameters.
  SendMessageW(edit, EM_SETSEL, 1, 4);
  // The start is in the low word and the end in the high word, so this is 0x00040001. Null out
  // parameters are allowed.
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELONG(1, 4));
}

TEST_F(ControlsTest, LimitTextRefusesWithMaxTextAndNeverCutsTheText) {
  HWND edit = MakeEdit(WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 30000);
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  // A limit of 0 asks for the largest one and doesn't mean that no text is allowed.
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  SendMessageW(edit, EM_SETLIMITTEXT, 8, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 8);
  Focus(edit);
  platform_.PushText(u"123456789");
  platform_.PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), u"12345678");
  // Eight digits are accepted with one EN_CHANGE each. The ninth sends EN_MAXTEXT instead and no
  // change.
  EXPECT_EQ(Count(edit, EN_CHANGE), 8);
  EXPECT_EQ(Count(edit, EN_MAXTEXT), 1);

  // The new limit is below the current length of 8. Text already there stays, typing is refused
  // and deleting still works, so the 9 adds a second EN_MAXTEXT and Backspace leaves seven digits.
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(TextOf(edit), u"12345678");
  platform_.PushText(u"9");
  platform_.PushKey(VK_BACK);
  platform_.PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), u"1234567");
  EXPECT_EQ(Count(edit, EN_MAXTEXT), 2);
}

TEST_F(ControlsTest, WithoutAutoScrollTextStopsAtTheWidth) {
  constexpr int kWidth = 40;  // a text area of 40 - 2 * (1 + 2) pixels
  HWND edit = MakeEdit(WS_BORDER, 10, kWidth);
  // Grown to the longest run of eights that still measures within the text area of 34 pixels. One
  // more would not fit, so both extra eights typed below are refused, each with its own
  // EN_MAXTEXT.
  std::u16string fits;
  while (TextWidth(fits + u"8") <= kWidth - 6) fits += u"8";
  ASSERT_GT(fits.size(), 1u);
  Focus(edit);
  platform_.PushText(fits + u"88");
  platform_.PumpUntilIdle();
  EXPECT_EQ(TextOf(edit), fits);
  EXPECT_EQ(Count(edit, EN_MAXTEXT), 2);
}

TEST_F(ControlsTest, EveryChangeOfTextNotifiesChangeAfterIt) {
  HWND edit = MakeEdit();
  Focus(edit);
  platform_.PushText(u"ab");
  platform_.PushKey(VK_BACK);
  platform_.PushKey(VK_DELETE);  // at the end: no change
  platform_.PushKey(VK_LEFT);
  platform_.PushKey(VK_BACK);  // at the start: no change
  platform_.PumpUntilIdle();
  // Sent after the pump because it acts at once; earlier, it would change the text before the
  // queued keys arrive. It must send EN_CHANGE like typing does.
  SetText(edit, u"xyz");
  std::vector<std::u16string> texts;
  for (const Notification& n : g_notifications)
    if (n.from == edit && n.code == EN_CHANGE) {
      EXPECT_EQ(n.id, kEditId);
      texts.push_back(n.text);
    }
  // The texts are those the parent saw while being notified, so each must already be the new one.
  // The Delete at the end and the Backspace at the start must add no entry.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"ab", u"a", u"xyz"}));
  // Setting the text puts the caret at the start.
  EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{0}, DWORD{0}));
}

TEST_F(ControlsTest, EditFocusNotifiesAndRunsTheHostsTextInput) {
  HWND edit = MakeEdit();
  HWND other = MakeEdit(WS_BORDER | ES_AUTOHSCROLL, 40);
  HWND button = MakeButton();
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL);
  // No edit has the focus yet, so the host's text input must be off; creating the edits must not
  // start it.
  EXPECT_FALSE(platform_.screen().TextInput());
  Focus(edit);
  EXPECT_TRUE(platform_.screen().TextInput());
  Focus(button);
  EXPECT_FALSE(platform_.screen().TextInput());
  Focus(edit);
  Focus(other);  // from edit to edit: the input runs on
  EXPECT_TRUE(platform_.screen().TextInput());
  // Nothing is typed in this test, so the focus notifications are the only ones. The first edit
  // gains and loses the focus twice, the second has only gained it so far.
  EXPECT_EQ(CodesFrom(edit), (std::vector<WORD>{EN_SETFOCUS, EN_KILLFOCUS, EN_SETFOCUS, EN_KILLFOCUS}));
  EXPECT_EQ(CodesFrom(other), (std::vector<WORD>{EN_SETFOCUS}));
  // An edit destroyed with the focus stops the input too.
  DestroyWindow(other);
  EXPECT_FALSE(platform_.screen().TextInput());
}

TEST_F(ControlsTest, StylusPlacesTheCaretAtTheNearestBoundaryAndDragsASelection) {
  HWND edit = MakeEdit();
  SetText(edit, u"1111");
  const user::Window* w = user::FromHandle(edit);
  // One pixel of border and two of padding, which the pixel tests below write as 3.
  int textLeft = w->rect.left + 3;  // border and padding
  int y = w->rect.top + 9;
  int two = TextWidth(u"11");
  struct Case {
    const char* name;
    int x;
    DWORD caret;
  } cases[] = {
      {"left of the text", w->rect.left + 1, 0},
      {"just past the second boundary", textLeft + two + 1, 2},
      {"just before the second boundary", textLeft + two - 1, 2},
      {"past the end", w->rect.right - 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the focus away before each tap, so that the tap itself has to bring it back.
    Focus(parent_);
    platform_.PushTap(c.x, y);
    platform_.PumpUntilIdle();
    EXPECT_EQ(user::FocusWindow(), user::FromHandle(edit));
    EXPECT_EQ(SelectionOf(edit), std::make_pair(c.caret, c.caret));
  }
  // The press sets the anchor at boundary 1 and the move drags the caret to 3. If the move after
  // the release still counted, the caret would go to 0 and the selection would be 0 to 1.
  PushPen(host::EventType::PointerDown, textLeft + TextWidth(u"1"), y);
  PushPen(host::EventType::PointerMove, textLeft + TextWidth(u"111"), y);
  PushPen(host::EventType::PointerUp, textLeft + TextWidth(u"111"), y);
  PushPen(host::EventType::PointerMove, w->rect.left + 1, y);  // after the release: no drag
  platform_.PumpUntilIdle();
  EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{1}, DWORD{3}));
}

// ---- Edit: pixels -----------------------------------------------------------

TEST_F(ControlsTest, CaretIsAColumnAtTheCaretOnlyWhileFocused) {
  constexpr int kHeight = 24;  // room above and below the caret inside the frame
  HWND edit = MakeEdit(WS_BORDER | ES_AUTOHSCROLL, 10, 120, kHeight);
  SetText(edit, u"12");
  SendMessageW(edit, EM_SETSEL, 2, 2);
  Focus(edit);
  platform_.PumpUntilIdle();
  int caretX = 3 + TextWidth(u"12");
  int top = (kHeight - LineHeight()) / 2;
  // The focus mark fills rows 0 and 1. With top above 2, the row just over the caret is at least
  // row 2, so the check there reads the face and not the mark.
  ASSERT_GT(top, 2);
  uint32_t ink = PixelOf(user::kControlText), face = PixelOf(user::kControlFace);
  for (int y = top; y < top + LineHeight(); ++y) {
    EXPECT_EQ(PixelIn(edit, caretX, y), ink) << y;
    // The next column is plain face, so the caret is one pixel wide.
    EXPECT_EQ(PixelIn(edit, caretX + 1, y), face) << y;
  }
  EXPECT_EQ(PixelIn(edit, caretX, top - 1), face);
  EXPECT_EQ(PixelIn(edit, caretX, top + LineHeight()), face);
  Focus(parent_);
  platform_.PumpUntilIdle();
  for (int y = top; y < top + LineHeight(); ++y) EXPECT_EQ(PixelIn(edit, caretX, y), face) << y;
}

TEST_F(ControlsTest, SelectionShowsInTheFocusColourOnlyWhileFocused) {
  HWND edit = MakeEdit();
  SetText(edit, u"1234");
  SendMessageW(edit, EM_SETSEL, 1, 3);
  Focus(edit);
  platform_.PumpUntilIdle();
  // The band runs from the boundary before the first selected character up to, but not including,
  // the boundary after the last.
  int bandLeft = 3 + TextWidth(u"1"), bandRight = 3 + TextWidth(u"123");
  int top = (18 - LineHeight()) / 2;
  EXPECT_EQ(PixelIn(edit, bandLeft, top), PixelOf(user::kFocusColor));
  EXPECT_EQ(PixelIn(edit, bandRight - 1, top), PixelOf(user::kFocusColor));
  EXPECT_EQ(PixelIn(edit, bandLeft - 1, top), PixelOf(user::kControlFace));
  // The caret stands at 3, so its column is bandRight itself; the check looks one pixel beyond it.
  EXPECT_EQ(PixelIn(edit, bandRight + 1, top), PixelOf(user::kControlFace));
  Focus(parent_);
  platform_.PumpUntilIdle();
  EXPECT_EQ(PixelIn(edit, bandLeft, top), PixelOf(user::kControlFace));
}

TEST_F(ControlsTest, RightAlignedTextEndsTwoPixelsInsideTheBorder) {
  constexpr int kWidth = 80, kHeight = 18;
  HWND left = MakeEdit(WS_BORDER | ES_AUTOHSCROLL, 10, kWidth);
  HWND right = MakeEdit(WS_BORDER | ES_AUTOHSCROLL | ES_RIGHT, 40, kWidth);
  SetText(left, u"123");
  SetText(right, u"123");
  platform_.PumpUntilIdle();
  // The same ink, moved so that the text's end stands at width - 1 - 2.
  int width = TextWidth(u"123");
  // How far the right-aligned text stands from the left-aligned one. If the text measured 20, it
  // would be 57 - 3 = 54: the text runs from 57 up to 77, which is 80 minus the border and the
  // padding.
  int shift = (kWidth - 3 - width) - 3;
  uint32_t face = PixelOf(user::kControlFace);
  int inked = 0;
  // The loops leave out the one-pixel border. Neither edit has the focus, so there is no mark,
  // caret or selection colour to disturb the comparison.
  for (int y = 1; y < kHeight - 1; ++y) {
    for (int x = 1; x < kWidth - 1; ++x) {
      if (x < 3 || x >= 3 + width) {
        ASSERT_EQ(PixelIn(left, x, y), face) << x << "," << y;
      }
      if (x < 3 + shift || x >= 3 + shift + width) {
        ASSERT_EQ(PixelIn(right, x, y), face) << x << "," << y;
      }
    }
    for (int x = 3; x < 3 + width; ++x) {
      ASSERT_EQ(PixelIn(right, x + shift, y), PixelIn(left, x, y)) << x << "," << y;
      inked += PixelIn(left, x, y) != face;
    }
  }
  EXPECT_GT(inked, 0);
}

// ---- Focus mark -------------------------------------------------------------

TEST_F(ControlsTest, TheFocusMarkShowsOnTheFocusedControlOnly) {
  HWND edit = MakeEdit();
  HWND first = MakeButton(BS_PUSHBUTTON, 201, 60);
  HWND second = MakeButton(BS_PUSHBUTTON, 202, 90);
  uint32_t mark = PixelOf(user::kFocusColor), border = PixelOf(user::kControlBorder),
           face = PixelOf(user::kControlFace);
  struct Case {
    const char* name;
    HWND focused;
  } cases[] = {
      {"the first button", first}, {"the second button", second}, {"the edit", edit}, {"none", parent_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Focus(c.focused);
    platform_.PumpUntilIdle();
    // All three controls are checked in each case, so a mark left behind on the control that lost
    // the focus is found too.
    for (HWND control : {edit, first, second}) {
      bool focused = control == c.focused;
      // Down the left side, half way: the outer and the inner column.
      int y = user::FromHandle(control)->rect.Height() / 2;
      // Without the focus there is one pixel of border and then the face. The mark covers both, so
      // it is two pixels thick and hides the border.
      EXPECT_EQ(PixelIn(control, 0, y), focused ? mark : border);
      EXPECT_EQ(PixelIn(control, 1, y), focused ? mark : face);
      // The same check at the top edge: x = 2 is past the two columns of the left side, so these
      // pixels belong to the top rows alone.
      EXPECT_EQ(PixelIn(control, 2, 0), focused ? mark : border);
      EXPECT_EQ(PixelIn(control, 2, 1), focused ? mark : face);
    }
  }
}

}  // namespace
