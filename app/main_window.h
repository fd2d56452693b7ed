// The main window: start-up, the window procedure, the cursor, the
// commands and the grid view. The state they share with the rest of the
// program is in state/program_state.h.
#pragma once

#include <windows.h>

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
