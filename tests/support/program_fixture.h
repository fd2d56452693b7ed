// The whole program on the headless screen: its resources, its main window
// made by CreateMainWindow, and helpers to drive it with scripted input
// and look at what it shows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "state/program_state.h"
#include "tests/support/headless_platform.h"
#include "tests/support/program_state_reset.h"
#include "tests/support/screen_layout.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace testing_support {

// The window of the innermost open dialog or box, or null.
inline HWND OpenModalWindow() {
  user::Window* w = user::TopModalWindow();
  return w ? w->handle : nullptr;
}

// The text of a dialog's control.
inline std::u16string DialogItemText(HWND dialog, int id) {
  WCHAR text[300];
  GetDlgItemTextW(dialog, id, text, 300);
  return text;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramResources();
    ResetProgramState();
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
    main_ = FindWindowW(u"QUENDA", u"Tarnel");
    ASSERT_NE(main_, nullptr);
    platform_.PumpUntilIdle();
  }

  // Runs `check` once the program waits with every earlier event handled
  // (inside a dialog's loop when one is open).
  void WhenIdle(std::function<void()> check) { platform_.screen().PushAction(std::move(check)); }

  // Taps a point of the main window's client area.
  void TapClient(int x, int y) { platform_.PushTap(x, y + kClientTop); }

  static HWND OpenModal() { return OpenModalWindow(); }
  static std::u16string ItemText(HWND dialog, int id) { return DialogItemText(dialog, id); }

  uint32_t ClientPixel(int x, int y) const { return platform_.Pixel(x, y + kClientTop); }

  HeadlessPlatform platform_;
  HWND main_ = nullptr;
};

}  // namespace testing_support
