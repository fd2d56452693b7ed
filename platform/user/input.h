// Raw host input turned into messages: the stylus to the window under it
// or the one that captured it, keys and typed text to the focus, the soft
// keys and the rotation key to the active window, a close from outside to
// the main window.
#pragma once

#include <windows.h>

namespace host {
struct Event;
}  // namespace host

namespace user {

struct Window;

// Turns one raw host event into messages or actions.
void HandleHostEvent(const host::Event& event);
// A close from outside the program: WM_CLOSE to the main window, or only
// raising the program while something modal is open.
void CloseProgramFromOutside();

Window* SetCaptureInternal(Window* window);
Window* CaptureWindow();
// Starts or stops the host's text input (an edit has the focus).
void SetTextInput(bool on);
bool TextInputOn();
// The character that TranslateMessage makes of a key-down, or 0.
WCHAR CharacterForKey(UINT virtualKey, bool shift, bool control);
// Forgets the capture and the pen and text input state (for Shutdown).
void ResetInput();

}  // namespace user
