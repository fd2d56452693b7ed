// The shell's part of the screen: the title bar at the top, the soft-key
// menu bar of the active window at the bottom, and the keys that belong
// to them. The window manager tells it when the active window or a title
// changes.
#pragma once

#include <windows.h>

namespace user {
struct Window;
struct WindowClass;
}  // namespace user

namespace shell {

void RegisterShellClasses();
bool IsShellClass(const user::WindowClass* windowClass);
// The window manager dropped every class and window (it shut down).
void ForgetShellClasses();

// Shows the active window's menu bar and hides the others; repaints the
// title bar (making it at the first activation).
void OnActiveWindowChanged();
void OnTitleChanged(const user::Window* window);

// The soft keys (0 left, 1 right) press the active window's menu bar buttons.
void PressSoftKey(int index);

HWND TitleBarWindow();

}  // namespace shell
