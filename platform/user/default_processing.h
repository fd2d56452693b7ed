// DefWindowProcW's work: what a window that does not handle a message gets
// (closing, erasing with the class brush, validating a paint, its text),
// and the host keys that travel as messages of their own to the active
// window, the soft keys and the rotation key.
#pragma once

#include <windows.h>

namespace user {

struct Window;

// A private message that carries a soft key (wParam 0 left, 1 right) to the
// active window; its default processing hands it to the shell. Posted, so
// a popup's loop runs from the pump, never inside the host's event handling.
constexpr UINT kSoftKeyMessage = 0x03F1;
// A private message that carries the rotation key to the active window;
// its default processing turns the screen, from the pump as well.
constexpr UINT kRotateMessage = 0x03F2;

LRESULT DefaultProcessing(Window* window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace user
