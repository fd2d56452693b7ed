// The program's dialogs: one procedure each, and what they share. The
// values they hand back to the main window are in state/program_state.h.
#pragma once

#include <windows.h>

// The result of a dialog closed by WM_CLOSE.
const INT_PTR kDialogClosed = 16;

// Runs a dialog of the program's resources modally, owned by `hWndOwner`;
// answers its result (not IDOK when the template is missing).
INT_PTR RunDialogFromTemplate(HWND hWndOwner, int templateId, DLGPROC dialogProc);
// The start every dialog shares: full screen, the title bar's ok button,
// the input panel lowered, an empty menu bar.
void InitFullScreenDialog(HWND hDlg);
// The keypad's and the names dialog's start: that, with the soft keys OK
// and Cancel.
void InitEntryDialog(HWND hDlg);

INT_PTR CALLBACK ScoreEntryDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PlayerNamesDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The commands that run the names dialog and the About box.
void OnToolsNames(HWND hWnd);
void OnToolsAbout(HWND hWnd);
