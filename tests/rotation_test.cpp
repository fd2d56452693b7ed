// Turning the screen with the host's key: the screen's metrics, the main
// window and the bars follow it, full-screen dialogs are laid out for it,
// windows hear WM_SETTINGCHANGE, and an open popup closes.
#include <gtest/gtest.h>

#include <vector>

#include "resources/resource.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "tests/support/program_fixture.h"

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

}  // namespace
