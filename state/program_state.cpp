// The program-wide globals declared in program_state.h, each with the value
// a new process starts with.
#include "state/program_state.h"

// Used by every part of the program.
HINSTANCE g_hInst = NULL;        // the program's instance; every resource comes from it
Scorecard* g_pScorecard = NULL;  // the round; owned by the main window

// The main window's.
HWND g_hWndMenuBar = NULL;       // the main window's soft-key menu bar, or null
SHACTIVATEINFO g_activateInfo;   // the shell's input-panel state for the main window
int g_cursorCell = 0;            // the cursor: row * 4 + column, 0 to 35
int g_pressedCell = 0;           // the cell of the last pen-down, or -1 when it hit none
int g_frontNine = 1;             // non-zero while holes 1 to 9 are shown

// Handed back by the dialogs.
int g_enteredScore = 0;           // the keypad's value, written just before it ends with OK
WCHAR g_nameEditBuffers[4][256];  // the names dialog's four texts, written just before it ends with OK
