// The BUTTON and STATIC controls on the headless screen, as children of a
// window that records the notifications they send: clicks by stylus and
// keyboard, the focus notifications, images, and the pixels that show
// their state.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "gdi/icon.h"
#include "gdi/text_engine.h"
#include "host/screen.h"
#include "tests/support/headless_platform.h"
#include "user/controls.h"
#include "user/window_manager.h"

namespace {

struct Notification {
  HWND from;
  WORD id;
  WORD code;
  std::u16string text;  // the control's text when the parent heard it
};

std::vector<Notification> g_notifications;  // every WM_COMMAND the parent got

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    HWND from = reinterpret_cast<HWND>(lParam);
    user::Window* control = user::FromHandle(from);
    g_notifications.push_back({from, LOWORD(wParam), HIWORD(wParam), control ? control->title : u""});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr COLORREF kParentColor = RGB(0, 200, 0);  // no control paints in it

// A COLORREF as the 0x00RRGGBB of a presented pixel.
uint32_t PixelOf(COLORREF color) {
  return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
         GetBValue(color);
}

int TextWidth(std::u16string_view text) { return gdi::TextEngine::Instance().MeasureWidth(text); }
int LineHeight() { return gdi::TextEngine::Instance().LineHeight(); }

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_notifications.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(kParentColor);
    wc.lpszClassName = u"ControlParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
    parent_ = CreateWindowExW(0, u"ControlParent", u"Controls", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  // A visible child at (x, y) of the parent's client area.
  HWND Make(const char16_t* className, const char16_t* text, DWORD style, int id, int x, int y, int width,
            int height) {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent_,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    EXPECT_NE(control, nullptr);
    return control;
  }
  HWND MakeEdit(DWORD style = WS_BORDER | ES_AUTOHSCROLL, int y = 10, int width = 120, int height = 18) {
    return Make(user::kEditClass, u"", style, kEditId, 10, y, width, height);
  }
  HWND MakeButton(DWORD style = BS_PUSHBUTTON, int id = kButtonId, int y = 60) {
    return Make(user::kButtonClass, u"OK", style, id, 10, y, 60, 24);
  }

  static void Focus(HWND control) { user::SetFocusInternal(user::FromHandle(control)); }
  static std::u16string TextOf(HWND control) { return user::FromHandle(control)->title; }
  static std::pair<DWORD, DWORD> SelectionOf(HWND edit) {
    DWORD start = 0xFFFF, end = 0xFFFF;
    LRESULT packed = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(LOWORD(packed), start);
    EXPECT_EQ(HIWORD(packed), end);
    return {start, end};
  }
  static void SetText(HWND control, const char16_t* text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }

  void PushKeyEvent(host::EventType type, uint32_t virtualKey) {
    host::Event event{type};
    event.virtualKey = virtualKey;
    platform_.screen().Push(event);
  }
  void PushPen(host::EventType type, int x, int y) { platform_.screen().Push({type, x, y}); }

  int Count(HWND from, WORD code) const {
    int n = 0;
    for (const Notification& h : g_notifications) n += (h.from == from && h.code == code);
    return n;
  }
  std::vector<WORD> CodesFrom(HWND from) const {
    std::vector<WORD> codes;
    for (const Notification& h : g_notifications)
      if (h.from == from) codes.push_back(h.code);
    return codes;
  }

  // The presented pixel at a point of a control's client area.
  uint32_t PixelIn(HWND control, int x, int y) const {
    const user::Window* w = user::FromHandle(control);
    return platform_.Pixel(w->rect.left + x, w->rect.top + y);
  }

  static constexpr int kEditId = 100;
  static constexpr int kButtonId = 200;
  testing_support::HeadlessPlatform platform_;
  HWND parent_ = nullptr;
};

// ---- Button -----------------------------------------------------------------

TEST_F(ControlsTest, StylusClicksWhenReleasedOnTheButton) {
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
      {"slide out and back in", {{PointerDown, true}, {PointerMove, false}, {PointerMove, true}, {PointerUp, true}},
       1},
      {"press outside, release inside", {{PointerDown, false}, {PointerMove, true}, {PointerUp, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND button = MakeButton();
    platform_.PumpUntilIdle();
    g_notifications.clear();
    const user::Window* w = user::FromHandle(button);
    for (const Pen& p : c.pen) PushPen(p.type, p.inside ? w->rect.left + 20 : w->rect.left + 100, w->rect.top + 5);
    platform_.PumpUntilIdle();
    EXPECT_EQ(Count(button, BN_CLICKED), c.clicks);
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
  platform_.PumpUntilIdle();
  Focus(parent_);
  PushKeyEvent(host::EventType::KeyUp, VK_SPACE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(PixelIn(button, 3, 3), PixelOf(user::kControlFace));
  EXPECT_EQ(Count(button, BN_CLICKED), 0);
}

TEST_F(ControlsTest, ClickMessageNotifiesTheParent) {
  HWND button = MakeButton(BS_PUSHBUTTON, 321);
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
  EXPECT_EQ(SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
  // A bitmap request on an icon static answers null and changes nothing.
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0x1234), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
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
      uint32_t source = x < image->width && y < image->height ? image->argb[y * image->width + x] : 0;
      if ((source >> 24) == 255) {
        ++opaque;
        ASSERT_EQ(PixelIn(control, x, y), source & 0xFFFFFF) << x << "," << y;
      } else if (!(source >> 24)) {
        ASSERT_EQ(PixelIn(control, x, y), PixelOf(user::kDialogBackground)) << x << "," << y;
      }
    }
  EXPECT_GT(opaque, 0);
}

TEST_F(ControlsTest, BitmapStaticKeepsABitmapOnly) {
  HWND control = Make(user::kStaticClass, u"", SS_BITMAP, 1, 20, 20, 40, 40);
  auto bitmap = static_cast<LPARAM>(0x5678);
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, bitmap), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), bitmap);
  EXPECT_EQ(SendMessageW(control, STM_SETICON, 0x9999, 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  EXPECT_EQ(SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0), bitmap);
}

TEST_F(ControlsTest, TextStaticFillsItselfAndAlignsItsLine) {
  struct Case {
    const char* name;
    DWORD style;
    int textLeft;  // where the line's ink may start, from the control's left
  } cases[] = {
      {"SS_LEFT", SS_LEFT, 0},
      {"SS_CENTER", SS_CENTER, 50 - TextWidth(u"&Ab") / 2},
      {"SS_RIGHT", SS_RIGHT, 100 - TextWidth(u"&Ab")},
  };
  uint32_t background = PixelOf(user::kDialogBackground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = Make(user::kStaticClass, u"&Ab", c.style | SS_NOPREFIX, 1, 20, 20, 100, 20);
    platform_.PumpUntilIdle();
    int inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x) {
        uint32_t pixel = PixelIn(control, x, y);
        ASSERT_NE(pixel, PixelOf(kParentColor)) << x << "," << y;
        bool inLine = x >= c.textLeft - 1 && x < c.textLeft + TextWidth(u"&Ab") + 1 && y < LineHeight();
        if (!inLine) {
          ASSERT_EQ(pixel, background) << x << "," << y;
        }
        inked += pixel != background;
      }
    EXPECT_GT(inked, 0);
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
      {"notifying push button", user::kButtonClass, BS_PUSHBUTTON | BS_NOTIFY, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {"text static", user::kStaticClass, SS_LEFT, DLGC_STATIC},
      {"icon static", user::kStaticClass, SS_ICON, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = Make(c.className, u"", c.style, 1, 0, 0, 40, 20);
    EXPECT_EQ(SendMessageW(control, WM_GETDLGCODE, 0, 0), c.code);
  }
}

}  // namespace
