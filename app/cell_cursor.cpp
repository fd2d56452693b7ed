// The cell cursor, the keys and the stylus: the arrow keys move the cursor
// with wrap-around, a pen-down on a score cell moves it there, and Enter,
// or a pen-up on the cell of the pen-down, asks for a score with the
// keypad and stores it for the cursor's player and hole.
#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "resources/resource.h"
#include "state/program_state.h"

int g_cursorCell = 0;   // the cursor: row * 4 + column, 0 to 35
int g_pressedCell = 0;  // the cell of the last pen-down, or -1 when it hit none

namespace {

const int kCellCount = 36;
const int kColumns = 4;
const int kHitLeft = 70;  // the score cells' hit area: x 70 to 229, y 40 to 201
const int kHitTop = 40;
const int kHitWidth = 160;
const int kHitHeight = 162;
const int kColumnPitch = 40;
const int kRowPitch = 18;
const int kBackHalfFirstHole = 10;

// Opens the keypad and stores what it hands back for the cursor's player
// and hole, as they are once the keypad has closed.
void EnterScore(HWND hWnd) {
  if (RunDialogFromTemplate(hWnd, IDD_SCORE_ENTRY, ScoreEntryDlgProc) != IDOK) return;
  int player = g_cursorCell % kColumns + 1;
  int hole = g_frontNine ? g_cursorCell / kColumns + 1 : g_cursorCell / kColumns + kBackHalfFirstHole;
  g_pScorecard->SetScore(player, hole, g_enteredScore);
}

int PointX(LPARAM lParam) { return LOWORD(lParam); }
int PointY(LPARAM lParam) { return HIWORD(lParam); }

}  // namespace

int HitTestCell(int x, int y) {
  int dx = x - kHitLeft;
  int dy = y - kHitTop;
  if (dx < 0 || dx >= kHitWidth || dy < 0 || dy >= kHitHeight) return -1;
  return dx / kColumnPitch + (dy / kRowPitch) * kColumns;
}

LRESULT OnKeyDown(HWND hWnd, WPARAM wParam) {
  switch (wParam) {
    case VK_LEFT:
      if (--g_cursorCell < 0) g_cursorCell = kCellCount - 1;
      break;
    case VK_UP:
      g_cursorCell -= kColumns;
      if (g_cursorCell < 0) g_cursorCell += kCellCount;
      break;
    case VK_RIGHT:
      if (++g_cursorCell > kCellCount - 1) g_cursorCell = 0;
      break;
    case VK_DOWN:
      g_cursorCell += kColumns;
      if (g_cursorCell > kCellCount - 1) g_cursorCell -= kCellCount;
      break;
    case VK_RETURN: EnterScore(hWnd); break;
    default: break;
  }
  RECT rcClient;
  GetClientRect(hWnd, &rcClient);
  InvalidateRect(hWnd, &rcClient, FALSE);
  return 0;
}

LRESULT OnPenDown(HWND hWnd, LPARAM lParam) {
  g_pressedCell = -1;
  int cell = HitTestCell(PointX(lParam), PointY(lParam));
  if (cell == -1) return 0;
  g_pressedCell = cell;
  g_cursorCell = cell;
  InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}

LRESULT OnPenUp(HWND hWnd, LPARAM lParam) {
  int cell = HitTestCell(PointX(lParam), PointY(lParam));
  if (cell == -1 || cell != g_pressedCell) return 0;
  g_cursorCell = cell;
  InvalidateRect(hWnd, NULL, FALSE);
  SendMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}
