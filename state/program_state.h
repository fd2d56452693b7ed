// The program-wide state of the UI thread, in one place below app/,
// dialogs/ and export/, which all read it from here: the instance and the
// round that every part uses, the main window's own state, and the values
// the dialogs hand back to it. They are defined in program_state.cpp, so
// that each part of the program is a library that links without the others.
#pragma once

#include <windows.h>
#include <aygshell.h>

#include "core/scorecard.h"

// Used by every part of the program.
extern HINSTANCE g_hInst;        // the program's instance; every resource comes from it
extern Scorecard* g_pScorecard;  // the round; owned by the main window

// The main window's.
extern HWND g_hWndMenuBar;             // the main window's soft-key menu bar, or null
extern SHACTIVATEINFO g_activateInfo;  // the shell's input-panel state for the main window
extern int g_cursorCell;               // the cursor: row * 4 + column, 0 to 35
extern int g_pressedCell;              // the cell of the last pen-down, or -1
extern int g_frontNine;                // non-zero while holes 1 to 9 are shown

// Handed back by the dialogs.
extern int g_enteredScore;               // the keypad's value, written just before it ends with OK
extern WCHAR g_nameEditBuffers[4][256];  // the names dialog's four texts, written just before it ends with OK
