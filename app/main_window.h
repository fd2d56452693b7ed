// The main window: start-up, the window procedure and the grid view, with
// the program-wide state of the UI thread.
#pragma once

#include <windows.h>
#include <aygshell.h>

#include "core/scorecard.h"

extern HINSTANCE g_hInst;              // the program's instance; every resource comes from it
extern HWND g_hWndMenuBar;             // the main window's soft-key menu bar, or null
extern Scorecard* g_pScorecard;        // the round; owned by the main window
extern SHACTIVATEINFO g_activateInfo;  // the shell's input-panel state for the main window
extern int g_cursorCell;               // the cursor: row * 4 + column, 0 to 35
extern int g_pressedCell;              // the cell of the last pen-down, or -1
extern int g_frontNine;                // non-zero while holes 1 to 9 are shown

BOOL CreateMainWindow(HINSTANCE instance, int showCommand);
ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The cell cursor, keys and taps.
int HitTestCell(int x, int y);
LRESULT OnKeyDown(HWND window, WPARAM wParam);
LRESULT OnPenDown(HWND window, LPARAM lParam);
LRESULT OnPenUp(HWND window, LPARAM lParam);

// The commands.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);

// The grid view.
LRESULT PaintScorecard(HWND window);
HGDIOBJ SelectCellBrush(HDC dc, int column, int row);
void DrawCellText(HDC dc, int left, int top, int right, int bottom, LPCWSTR text);
