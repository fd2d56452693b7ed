// The program's dialogs: one procedure each, and the values they hand
// back to the main window.
#pragma once

#include <windows.h>

extern int g_enteredScore;               // the keypad's value, written just before it ends with OK
extern WCHAR g_nameEditBuffers[4][256];  // the names dialog's four texts, written just before it ends with OK

// The result of a dialog closed by WM_CLOSE.
const INT_PTR kDialogClosed = 16;

// The start the keypad and the names dialog share: full screen, the
// title bar's ok button, the input panel lowered, the soft keys OK and
// Cancel.
void InitEntryDialog(HWND hDlg);

INT_PTR CALLBACK ScoreEntryDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PlayerNamesDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The commands that run the names dialog and the About box.
void OnToolsNames(HWND hWnd);
void OnToolsAbout(HWND hWnd);
