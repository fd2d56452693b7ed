// The program's dialogs: one procedure each, and the values they hand
// back to the main window.
#pragma once

#include <windows.h>

extern int g_enteredScore;  // the keypad's value, written just before it ends with OK

INT_PTR CALLBACK ScoreEntryDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
