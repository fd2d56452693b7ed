// The device screen's bars as the tests look at them: the title bar across
// the top and the soft-key bar across the foot, in either orientation.
#pragma once

namespace testing_support {

// The title bar's height: the main window and the full-screen dialogs
// start below it.
inline constexpr int kTitleBarHeight = 26;
// The soft-key bar's height, at the foot of the screen.
inline constexpr int kMenuBarHeight = 26;
// Where the main window's client area starts on the screen.
inline constexpr int kClientTop = kTitleBarHeight;

}  // namespace testing_support
