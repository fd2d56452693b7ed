// Turning the screen with the host's key: the screen's metrics, the main
// window and the bars follow it, full-screen dialogs are laid out for it,
// windows hear WM_SETTINGCHANGE, and an open popup closes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "shell/shell.h"
#include "tests/support/fresh_paint.h"
#include "tests/support/program_fixture.h"
#include "user/window.h"

namespace {

using testing_support::ProgramTest;

std::vector<UINT> g_mainHeard;  // what reached the main window
WNDPROC g_mainProc = nullptr;   // MainWndProc, behind the recorder

LRESULT CALLBACK RecordingMainProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_mainHeard.push_back(message);
  return g_mainProc(hWnd, message, wParam, lParam);
}

class RotationTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_mainHeard.clear();
    user::Window* main = user::FromHandle(main_);
    g_mainProc = main->proc;
    main->proc = RecordingMainProc;
  }

  static gdi::Rect RectOf(HWND window) { return user::FromHandle(window)->rect; }
  int Heard(UINT message) const {
    return static_cast<int>(std::count(g_mainHeard.begin(), g_mainHeard.end(), message));
  }
};

TEST_F(RotationTest, TheScreenTurnsAndTheWindowsFollowIt) {
  platform_.PushKey(VK_F9);
  platform_.PumpUntilIdle();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  EXPECT_EQ(platform_.screen().Width(), 320);
  EXPECT_EQ(RectOf(main_), (gdi::Rect{0, 26, 320, 214}));
  EXPECT_EQ(RectOf(g_hWndMenuBar), (gdi::Rect{0, 214, 320, 240}));
  EXPECT_EQ(RectOf(shell::TitleBarWindow()), (gdi::Rect{0, 0, 320, 26}));
  EXPECT_EQ(Heard(WM_SIZE), 1);
  EXPECT_EQ(Heard(WM_SETTINGCHANGE), 1);
  EXPECT_EQ(Heard(WM_KEYDOWN), 0);  // the key is the host's, not the window's
  // Everything was painted again: the grid's frame at the new screen.
  EXPECT_EQ(ClientPixel(10, 40), 0x000000u);
  EXPECT_EQ(platform_.Pixel(300, 100), 0xFFFFFFu);
  EXPECT_NE(platform_.Pixel(5, 230), testing_support::HeadlessPlatform::kUnpainted);

  platform_.PushKey(VK_F9);
  platform_.PumpUntilIdle();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(RectOf(main_), (gdi::Rect{0, 26, 240, 294}));
  EXPECT_EQ(RectOf(g_hWndMenuBar), (gdi::Rect{0, 294, 240, 320}));
}

TEST_F(RotationTest, AnOpenKeypadIsLaidOutForTheTurnedScreen) {
  gdi::Rect before, after;
  platform_.PushKey(VK_RETURN);
  WhenIdle([&] {
    before = RectOf(OpenModal());
    platform_.PushKey(VK_F9);
    WhenIdle([&] {
      after = RectOf(OpenModal());
      platform_.PushKey(VK_ESCAPE);
    });
  });
  platform_.PumpUntilIdle();
  EXPECT_EQ(before, (gdi::Rect{0, 26, 240, 294}));
  EXPECT_EQ(after, (gdi::Rect{0, 26, 320, 214}));
  EXPECT_EQ(OpenModal(), nullptr);
}

TEST_F(RotationTest, AnOpenPopupClosesWhenTheScreenTurns) {
  bool open = true;
  platform_.PushKey(VK_F1);
  WhenIdle([&] {
    platform_.PushKey(VK_F9);
    WhenIdle([&] { open = user::TopModal() != nullptr; });
  });
  platform_.PumpUntilIdle();
  EXPECT_FALSE(open);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_NE(user::FromHandle(main_), nullptr);
}

// Every window's WM_SIZE, counted behind its own procedure.
std::map<HWND, WNDPROC> g_procs;  // each recorded window's procedure
std::map<HWND, int> g_sizes;      // WM_SIZE heard per window

LRESULT CALLBACK CountingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) ++g_sizes[hWnd];
  return g_procs[hWnd](hWnd, message, wParam, lParam);
}

void CountSizesOfEveryWindow() {
  g_procs.clear();
  g_sizes.clear();
  for (user::Window* w : user::AllWindows()) {
    g_procs[w->handle] = w->proc;
    w->proc = CountingProc;
  }
}

// Each window hears WM_SIZE once a turn at most: a top-level window that
// keeps to a part of the screen once, another top-level window never, a
// control once when its dialog lays it out again (the About box).
void ExpectOneSizeATurn() {
  for (user::Window* w : user::AllWindows()) {
    SCOPED_TRACE(std::string(w->windowClass->name.begin(), w->windowClass->name.end()));
    if (w->parent)
      EXPECT_LE(g_sizes[w->handle], 1);
    else
      EXPECT_EQ(g_sizes[w->handle], w->keepsTo != user::ScreenArea::None ? 1 : 0);
  }
  g_sizes.clear();
}

struct OpenCase {
  const char* name;
  std::function<void(HWND main)> open;  // opens it; null for nothing
  bool closesOnTurn;                    // a popup belongs to the old screen
  UINT closeKey;                        // what closes it at the end
};

// Nothing but the main window and the bars, then each kind of window that
// may be open over it.
std::vector<OpenCase> WhatMayBeOpen() {
  return {
      {"nothing", nullptr, false, 0},
      {"the keypad", [](HWND main) { PostMessageW(main, WM_KEYDOWN, VK_RETURN, 1); }, false, VK_ESCAPE},
      {"the names dialog", [](HWND main) { PostMessageW(main, WM_COMMAND, IDM_TOOLS_NAMES, 0); }, false,
       VK_ESCAPE},
      {"the About box", [](HWND main) { PostMessageW(main, WM_COMMAND, IDM_TOOLS_ABOUT, 0); }, false,
       VK_RETURN},
      {"the Save dialog", [](HWND main) { PostMessageW(main, WM_COMMAND, IDM_FILE_SAVE_AS, 0); }, false,
       VK_ESCAPE},
      {"a message box",
       [](HWND main) {
         g_pScorecard->SetScore(1, 1, 4);
         PostMessageW(main, WM_CLOSE, 0, 0);
       },
       false, VK_ESCAPE},
      {"a popup", nullptr, true, 0},
  };
}

TEST_F(RotationTest, TurningTwiceGivesBackTheSameWindowsWhateverIsOpen) {
  const std::vector<OpenCase> cases = WhatMayBeOpen();
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string resting = testing_support::DumpWindowTree();
    std::string open, afterTwoTurns;
    bool closedAtTheEnd = false;
    if (c.open) c.open(main_);
    if (c.closesOnTurn) platform_.PushKey(VK_F1);
    WhenIdle([&] {
      open = testing_support::DumpWindowTree();
      CountSizesOfEveryWindow();
      platform_.PushKey(VK_F9);
      WhenIdle([&] {
        ExpectOneSizeATurn();
        platform_.PushKey(VK_F9);
        WhenIdle([&] {
          ExpectOneSizeATurn();
          afterTwoTurns = testing_support::DumpWindowTree();
          if (OpenModal()) platform_.PushKey(c.closeKey);
          WhenIdle([&] { closedAtTheEnd = OpenModal() == nullptr; });
        });
      });
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(afterTwoTurns, c.closesOnTurn ? resting : open);
    EXPECT_NE(open, c.open || c.closesOnTurn ? resting : "");
    EXPECT_TRUE(closedAtTheEnd);
    // The counting procedures go with the windows they watched; the main
    // window and the bars get their own back.
    for (auto& [handle, proc] : g_procs)
      if (user::Window* w = user::FromHandle(handle)) w->proc = proc;
    g_pScorecard->SetModified(0);
  }
}

// A turn repaints every window for the turned screen by itself: right
// after the turn's key, and nothing else, the screen is what a fresh paint
// of every window gives, both ways, with only the main window open as
// with a window over it that keeps to no part of the screen (a box).
TEST_F(RotationTest, TheTurnedScreenIsAFreshPaintOfEveryWindowWhateverIsOpen) {
  const std::vector<OpenCase> cases = WhatMayBeOpen();
  std::vector<uint32_t> shown, afresh;
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testing_support::PaintDifference> turned = testing_support::PaintDifference{},
                                                    turnedBack = testing_support::PaintDifference{};
    bool open = false;
    auto turn = [&] {
      host::Event key{host::EventType::KeyDown};
      key.virtualKey = VK_F9;
      platform_.screen().Push(key);
    };
    if (c.open) c.open(main_);
    if (c.closesOnTurn) platform_.PushKey(VK_F1);
    WhenIdle([&] {
      open = OpenModal() != nullptr;
      turn();
      WhenIdle([&] {
        turned = testing_support::DifferenceFromFreshPaint(platform_.screen(), &shown, &afresh);
        turn();
        WhenIdle([&] {
          turnedBack = testing_support::DifferenceFromFreshPaint(platform_.screen(), &shown, &afresh);
          if (OpenModal()) platform_.PushKey(c.closeKey);
        });
      });
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(open, c.open || c.closesOnTurn);
    EXPECT_EQ(turned, std::nullopt);
    EXPECT_EQ(turnedBack, std::nullopt);
    EXPECT_EQ(OpenModal(), nullptr);
    EXPECT_EQ(platform_.screen().Width(), 240);
    g_pScorecard->SetModified(0);
  }
}

}  // namespace
