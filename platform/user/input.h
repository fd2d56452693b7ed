// Raw host input turned into messages: the stylus to the window under it
// or the one that captured it, keys, typed text and the input method's
// composition to the focus, the soft keys and the rotation key to the
// active window, a close from outside to the main window.
#pragma once

#include <windows.h>

#include <string>

#include "gdi/rect.h"

namespace host {
struct Event;
}  // namespace host

namespace user {

struct Window;

// The input method's composition: the text being composed and not yet
// committed, with the part it works on (a clause being converted) from
// `cursor`, `length` units long, or with a length of 0 the cursor alone.
// Empty text: no composition (it was committed or cancelled).
struct Composition {
  std::u16string text;
  size_t cursor = 0;
  size_t length = 0;
};

// A private message, sent to the focus when the host's composition
// changes; lParam points to the Composition, valid during the call. A
// window that shows no composition leaves it to the default processing,
// which ignores it. (After the private messages of default_processing.h.)
constexpr UINT kCompositionMessage = 0x03F3;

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
// Tells the host where the text being typed stands (screen pixels), so
// that the input method's candidates stand beside it.
void SetTextInputArea(const gdi::Rect& area);
// Drops the host's composition in progress; the text input runs on.
void CancelComposition();
// The character that TranslateMessage makes of a key-down, or 0.
WCHAR CharacterForKey(UINT virtualKey, bool shift, bool control);
// Forgets the capture and the pen and text input state (for Shutdown).
void ResetInput();

}  // namespace user
