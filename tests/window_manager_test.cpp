// The window manager on the headless screen, with window procedures that
// record what they hear: queue order, painting and erasing, the default
// processing, accelerators, the soft keys and the stylus.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <vector>

#include "gdi/device_context.h"
#include "gdi/icon.h"
#include "host/screen.h"
#include "tests/support/headless_platform.h"
#include "user/message_queue.h"
#include "user/window.h"

namespace {

// One call of the window procedure, its arguments kept as plain values. An lParam that pointed to
// a structure may be dangling by the time a test reads it.
struct Heard {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Global because a window procedure is a plain function with no place for the test's own data. The
// fixture clears it before each test, and tests clear it again to drop the messages of creation
// and first show.
std::vector<Heard> g_heard;  // every message the recording procedure got

// Records before it acts, so messages sent from inside BeginPaint or the default processing stand
// after the one that caused them.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_heard.push_back({window, message, wParam, lParam});
  // Ends the message loop once a recorder window is destroyed; RunLoop depends on it to return.
  if (message == WM_DESTROY) PostQuitMessage(0);
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // The begin and end pair marks the window as painted. Without it the window would stay invalid
    // and WM_PAINT would come again and again.
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
  }
  // Leaves erasing with the class brush and destroying on WM_CLOSE to the default processing,
  // which the tests below check.
  return DefWindowProcW(window, message, wParam, lParam);
}

int CountHeard(HWND window, UINT message) {
  int n = 0;
  for (const Heard& h : g_heard) n += (h.window == window && h.message == message);
  return n;
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_heard.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // Black, so that an erased pixel differs from the green the tests fill the screen with.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = u"Recorder";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  // With the defaults the window is visible and takes the system's place and size, so two such
  // windows cover each other completely.
  HWND MakeWindow(DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, u"Recorder", u"Recorded", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  // Runs the program's kind of loop until the queue and the script are
  // done: accelerators first, then translation and dispatch.
  void RunLoop(HACCEL accelerators) {
    // Goes in behind the events a test has already pushed. Closing the window destroys it, the
    // recording procedure then posts the quit, and NextMessage returns false; events must
    // therefore be pushed before this call.
    platform_.screen().Push(host::Event{host::EventType::Close});
    MSG msg;
    while (user::NextMessage(&msg)) {
      // A message the accelerator table has taken must not be dispatched too, or the window would
      // get the key besides its command. Without a table every message goes straight on.
      if (!accelerators || !TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

  // googletest builds a new fixture object for each test, so each starts with its own platform,
  // ready before SetUp registers the class.
  testing_support::HeadlessPlatform platform_;
};

TEST_F(WindowManagerTest, DefaultWindowFillsTheScreenBelowTheTitleBar) {
  HWND window = MakeWindow();
  RECT r;
  ASSERT_TRUE(GetWindowRect(window, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 320);
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 240);
  // The window's 320 - 26 = 294 rows are all client area, with no border taken off.
  EXPECT_EQ(r.bottom, 294);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
}

TEST_F(WindowManagerTest, PaintComesOnlyWhenNothingIsPostedAndErasesWithTheClassBrush) {
  HWND window = MakeWindow();
  // Lets the first show's paint finish, so what follows is caused by the test alone.
  platform_.PumpUntilIdle();
  // The first show erased with the class brush, black here.
  EXPECT_EQ(platform_.Pixel(5, 100), 0x000000u);
  g_heard.clear();

  // Invalidated before the posts on purpose: the paint still comes third, so it ranks below posted
  // messages whatever the order of the calls.
  InvalidateRect(window, nullptr, FALSE);
  PostMessageW(window, WM_USER, 1, 0);
  PostMessageW(window, WM_USER, 2, 0);
  MSG msg;
  ASSERT_TRUE(user::NextMessage(&msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(user::NextMessage(&msg));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(user::NextMessage(&msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  // Dispatching lets the recording procedure validate the window, otherwise this paint would still
  // be pending below.
  DispatchMessageW(&msg);
  // Without the erase flag nothing was erased.
  EXPECT_EQ(CountHeard(window, WM_ERASEBKGND), 0);

  RECT part{10, 10, 20, 20};
  // Drawn straight to the screen without the window's knowledge, which makes the erased area
  // visible by its colour.
  gdi::Screen().Fill({0, 26, 240, 320}, 0x00FF00);
  InvalidateRect(window, &part, TRUE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(CountHeard(window, WM_ERASEBKGND), 1);
  // Only the invalid part was erased.
  EXPECT_EQ(platform_.Pixel(15, 26 + 15), 0x000000u);
  // The rectangle is in client coordinates, so it covers screen rows 36 to 45. The pixel checked
  // before, (15, 41), lies inside; (25, 41) is right of it and (15, 51) below it.
  EXPECT_EQ(platform_.Pixel(25, 26 + 15), 0x00FF00u);
  EXPECT_EQ(platform_.Pixel(15, 26 + 25), 0x00FF00u);
}

TEST_F(WindowManagerTest, QuitComesAfterPostedMessagesAndBeforePaints) {
  HWND window = MakeWindow();
  platform_.PumpUntilIdle();
  // The paint is requested first and is still not what NextMessage gives after the posted message:
  // the quit comes ahead of it.
  InvalidateRect(window, nullptr, FALSE);
  PostMessageW(window, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  ASSERT_TRUE(user::NextMessage(&msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // False is the loop's signal to stop, but the message is filled in all the same and carries the
  // exit code in wParam.
  EXPECT_FALSE(user::NextMessage(&msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowManagerTest, CloseDestroysThroughTheDefaultProcessing) {
  HWND window = MakeWindow();
  // Sent rather than posted, so the window is already gone when the call returns.
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(CountHeard(window, WM_DESTROY), 1);
  EXPECT_EQ(user::FromHandle(window), nullptr);
  EXPECT_FALSE(DestroyWindow(window));
  // Read directly after the failed call, before another call can replace the error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowManagerTest, AWindowThatGoesAwayUncoversTheOneBelow) {
  HWND below = MakeWindow();
  HWND above = MakeWindow();
  platform_.PumpUntilIdle();
  // Both first shows are dropped here, so the counts below belong to the uncovering alone.
  g_heard.clear();
  DestroyWindow(above);
  platform_.PumpUntilIdle();
  EXPECT_EQ(CountHeard(below, WM_ERASEBKGND), 1);
  EXPECT_EQ(CountHeard(below, WM_PAINT), 1);
}

TEST_F(WindowManagerTest, PaintOfACoveredWindowLeavesTheWindowAboveAlone) {
  HWND below = MakeWindow();
  HWND above = CreateWindowExW(0, u"Recorder", u"", WS_VISIBLE, 0, 100, 240, 50, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(above, nullptr);
  platform_.PumpUntilIdle();
  // Green over exactly the upper window's rows, 100 to 149. That window is not invalidated, so
  // nothing would repaint the green if the lower window's erase ran over it.
  gdi::Screen().Fill({0, 100, 240, 150}, 0x00FF00);
  InvalidateRect(below, nullptr, TRUE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(platform_.Pixel(10, 120), 0x00FF00u);  // still the window above's
  EXPECT_EQ(platform_.Pixel(10, 90), 0x000000u);   // erased below
}

TEST_F(WindowManagerTest, AcceleratorKeyBecomesOneCommandAndNoKeyDown) {
  HWND window = MakeWindow();
  HACCEL accelerators = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(2));
  ASSERT_NE(accelerators, nullptr);
  auto key = [&](host::EventType type, uint32_t vk) {
    host::Event e{type};
    e.virtualKey = vk;
    platform_.screen().Push(e);
  };
  key(host::EventType::KeyDown, VK_CONTROL);
  key(host::EventType::KeyDown, 'A');
  key(host::EventType::KeyUp, 'A');
  key(host::EventType::KeyUp, VK_CONTROL);
  key(host::EventType::KeyDown, 'A');  // without Ctrl: an ordinary key
  // The pushed keys wait in the script until RunLoop, so this drops window creation messages and
  // no key.
  g_heard.clear();
  RunLoop(accelerators);

  std::vector<WPARAM> commands, keys;
  for (const Heard& h : g_heard) {
    if (h.window != window) continue;
    if (h.message == WM_COMMAND) commands.push_back(h.wParam);
    if (h.message == WM_KEYDOWN) keys.push_back(h.wParam);
  }
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0]), 40002);
  // A 1 in the high word says that the command came from an accelerator; a menu would give 0.
  EXPECT_EQ(HIWORD(commands[0]), 1);
  // Ctrl's own KeyDown arrives, the A pressed with it has become the command, and the second A
  // arrives as a key.
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_CONTROL, 'A'}));
}

TEST_F(WindowManagerTest, SoftKeysPressTheActiveWindowsMenuBarAndNeverArriveAsKeys) {
  HWND window = MakeWindow();
  SHMENUBARINFO info{};
  info.cbSize = sizeof(info);
  info.hwndParent = window;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = 130;  // two plain items: OK (1) and Cancel (2)
  info.hInstRes = GetModuleHandleW(nullptr);
  ASSERT_TRUE(SHCreateMenuBar(&info));
  RECT bar;
  GetWindowRect(info.hwndMB, &bar);
  // The bar takes the bottom 320 - 294 = 26 rows.
  EXPECT_EQ(bar.top, 294);
  EXPECT_EQ(bar.bottom, 320);

  // The second soft key goes first, so the expected Cancel before OK shows that each key picks its
  // own item and not just the next one.
  for (uint32_t vk : {VK_F2, VK_F1}) {
    host::Event e{host::EventType::KeyDown};
    e.virtualKey = vk;
    platform_.screen().Push(e);
    e.type = host::EventType::KeyUp;
    platform_.screen().Push(e);
  }
  g_heard.clear();
  RunLoop(nullptr);
  std::vector<WORD> commands;
  for (const Heard& h : g_heard) {
    // Checked for every recorded message, so the soft keys may not reach any recorder window as a
    // key.
    EXPECT_NE(h.message, static_cast<UINT>(WM_KEYDOWN));
    if (h.window == window && h.message == WM_COMMAND) commands.push_back(LOWORD(h.wParam));
  }
  EXPECT_EQ(commands, (std::vector<WORD>{IDCANCEL, IDOK}));
}

TEST_F(WindowManagerTest, StylusGoesToTheWindowUnderItInClientCoordinates) {
  HWND window = MakeWindow();
  platform_.PumpUntilIdle();
  g_heard.clear();
  platform_.screen().Push({host::EventType::PointerDown, 70, 66});
  platform_.screen().Push({host::EventType::PointerUp, 71, 67});
  platform_.PumpUntilIdle();
  std::vector<Heard> pen;
  for (const Heard& h : g_heard)
    if (h.message == WM_LBUTTONDOWN || h.message == WM_LBUTTONUP) pen.push_back(h);
  ASSERT_EQ(pen.size(), 2u);
  EXPECT_EQ(pen[0].window, window);
  EXPECT_EQ(pen[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(LOWORD(pen[0].lParam), 70);
  // The client area starts at screen row 26, so 66 becomes 40, and 67 becomes 41 on release. The
  // low word holds x, the high word y.
  EXPECT_EQ(HIWORD(pen[0].lParam), 40);
  EXPECT_EQ(pen[1].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(HIWORD(pen[1].lParam), 41);
}

TEST_F(WindowManagerTest, IconsAreSharedAndDrawnAtTheirSize) {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101));
  ASSERT_NE(icon, nullptr);
  // The same handle again, since LoadIcon shares one icon for each resource.
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101)), icon);
  EXPECT_TRUE(DestroyIcon(icon));  // a shared icon outlives DestroyIcon
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101)), icon);
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(999)), nullptr);

  HWND window = MakeWindow();
  platform_.PumpUntilIdle();
  const gdi::IconImage* image = gdi::LookupIcon(icon);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 32);
  ASSERT_EQ(image->height, 32);
  gdi::Screen().Fill({0, 26, 240, 320}, 0x00FF00);
  PAINTSTRUCT paint;
  // Gives BeginPaint an area to draw in, for its device context is clipped to the invalid part.
  // FALSE keeps the green from being erased.
  InvalidateRect(window, nullptr, FALSE);
  HDC dc = BeginPaint(window, &paint);
  ASSERT_TRUE(DrawIcon(dc, 5, 7, icon));
  EndPaint(window, &paint);
  platform_.PumpUntilIdle();
  int opaque = 0;
  // The 40 x 40 area reaches past the icon's right and bottom edges at 37 and 39, so pixels drawn
  // outside it would be noticed.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t pixel = platform_.Pixel(x, 26 + y);
      bool inside = x >= 5 && x < 37 && y >= 7 && y < 39;
      // Rows are stored one after another, 32 pixels each: the client pixel (6, 9) is entry (9 -
      // 7) * 32 + (6 - 5) = 65.
      uint32_t source = inside ? image->argb[(y - 7) * 32 + (x - 5)] : 0;
      // A pixel with any alpha must show its exact colour, with no blending; one with alpha 0 must
      // leave the green.
      if (inside && (source >> 24)) {
        ++opaque;
        ASSERT_EQ(pixel, source & 0xFFFFFF) << x << "," << y;
      } else {
        ASSERT_EQ(pixel, 0x00FF00u) << x << "," << y;
      }
    }
  // Keeps a fully transparent image from passing without a single drawn pixel being compared.
  EXPECT_GT(opaque, 0);
}

}  // namespace
