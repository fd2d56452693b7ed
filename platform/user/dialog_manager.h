// The dialog manager: modal dialogs made from template bytes, their
// controls, dialog units and the dialog keyboard.
#pragma once

#include <windows.h>

#include "gdi/rect.h"
#include "user/window.h"

namespace user {

inline constexpr char16_t kDialogClass[] = u"#32770";

// Dialog base units, fixed rather than measured from the font, so that no
// layout moves with a font version: x * 6 / 4 and y * 12 / 8 pixels.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 12;

// What the dialog manager keeps on a dialog.
struct DialogState : WindowData {
  DLGPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  INT_PTR result = 0;
  bool ended = false;
  LONG_PTR msgResult = 0;    // what the procedure answers for a message it handled
  LONG_PTR userData = 0;     // the program's own value
  HWND lastFocus = nullptr;  // the control that had the focus when the dialog went inactive
};

void RegisterDialogClass();
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a modal dialog from the `size` template bytes at `bytes`; answers
// EndDialog's result, or -1 when the dialog could not be made.
INT_PTR RunModalDialog(HINSTANCE instance, const void* bytes, size_t size, Window* owner, DLGPROC proc,
                       LPARAM initParam);
// A dialog of the platform's own, with no controls yet: the caller adds
// them as children and then runs it.
Window* CreateBlankDialog(std::u16string_view caption, const gdi::Rect& rect, Window* owner, DLGPROC proc);
// Runs a made dialog modally: WM_INITDIALOG, the first focus, the loop with
// the owner disabled; destroys it at the end and answers its result.
INT_PTR RunDialogWindow(Window* dialog, Window* owner, LPARAM initParam);
bool EndDialogInternal(Window* dialog, INT_PTR result);
DialogState* DialogStateOf(const Window* window);

// The dialog's direct child with this id (compared in 16 bits, as
// template ids are), or null.
Window* DialogItem(const Window* dialog, int id);
// Dialog units to pixels of the dialog's client area.
gdi::Rect DialogUnitsToPixels(const gdi::Rect& units);

// Where a keyboard differs from the dialog's: the message box moves its
// focus with Left, Right and Tab only, Return presses the focused button,
// and typed characters press nothing.
struct DialogKeys {
  bool upDownMoveFocus = true;
  bool returnPressesFocusedButton = false;  // else Return sends IDOK
  bool mnemonics = true;                    // a typed character presses the push button whose text it is
};

// The dialog keyboard for a message taken while `dialog` runs: answers
// true when it handled the message (Tab and the arrows among tab stops,
// Return as IDOK, Escape as IDCANCEL, a typed character pressing the push
// button whose text it is), as `keys` adjust it.
bool HandleDialogKeyboard(Window* dialog, const MSG& msg, const DialogKeys& keys = {});
// The next (or previous) visible, enabled tab stop after `from`, wrapping.
Window* NextTabStop(const Window* dialog, const Window* from, bool backwards);
// Gives the focus to a control as the keyboard does: an edit selects all.
void FocusByKeyboard(Window* control);

}  // namespace user
