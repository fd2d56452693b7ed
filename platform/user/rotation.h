// Turning the screen between portrait and landscape.
#pragma once

namespace user {

// The screen metrics change, every top-level window that keeps to a part of
// the screen is moved there (and hears WM_SIZE once), the shell hears of
// it, WM_SETTINGCHANGE goes to every top-level window, and everything is
// repainted.
void TurnScreen();

}  // namespace user
