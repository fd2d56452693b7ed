// The shell's part of the screen: the title bar at the top, the soft-key
// menu bar of the active window at the bottom, and the keys that belong
// to them. The shell sits above the window manager and hears of it
// through the hooks it sets at start: the active window or a title
// changed, a soft key arrived, a window went, the screen turned.
#pragma once

#include <windows.h>

namespace host {
class Screen;
}  // namespace host

namespace user {
struct Settings;
struct Window;
struct WindowClass;
}  // namespace user

namespace shell {

// Starts the platform on a screen: the window manager, then the shell on
// it. StopPlatform ends both, as the end of the process would.
void StartPlatform(host::Screen* screen, const user::Settings& settings);
void StopPlatform();

// Shows the active window's menu bar and hides the others; repaints the
// title bar (making it at the first activation).
void OnActiveWindowChanged();
void OnTitleChanged(const user::Window* window);

// A soft key (0 left, 1 right) that reached `window`: it presses the
// button of the window's menu bar.
void PressSoftKey(user::Window* window, int index);

HWND TitleBarWindow();

}  // namespace shell
