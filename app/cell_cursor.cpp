// The cell cursor, the keys and the stylus: the arrow keys move the cursor
// with wrap-around, a pen-down on a score cell moves it there, and Enter,
// or a pen-up on the cell of the pen-down, asks for a score with the
// keypad and stores it for the cursor's player and hole. The journal follows
// every move and every score.
#include "app/grid_geometry.h"
#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "journal/journal.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

// The score cells' hit area, x 70 to 229 and y 40 to 201: a frame line
// between two cells belongs to the right-hand or lower one, so the right
// frame of the last column and the bottom frame of the last hole row are
// outside.
const int kHitWidth = kPlayerColumns * kColumnPitch;
const int kHitHeight = kHoleRows * kRowPitch;

// Opens the keypad and stores what it hands back for the cursor's player
// and hole, as they are once the keypad has closed.
void EnterScore(HWND hWnd) {
  if (RunDialogFromTemplate(hWnd, IDD_SCORE_ENTRY, ScoreEntryDlgProc) != IDOK) return;
  int player = g_cursorCell % kPlayerColumns + 1;
  int hole = HoleOfRow(g_cursorCell / kPlayerColumns, g_frontNine);
  g_pScorecard->SetScore(player, hole, g_enteredScore);
}

int PointX(LPARAM lParam) { return LOWORD(lParam); }
int PointY(LPARAM lParam) { return HIWORD(lParam); }

}  // namespace

int HitTestCell(int x, int y) {
  int dx = x - kColumnLeft;
  int dy = y - kRowTop;
  if (dx < 0 || dx >= kHitWidth || dy < 0 || dy >= kHitHeight) return -1;
  return dx / kColumnPitch + (dy / kRowPitch) * kPlayerColumns;
}

LRESULT OnKeyDown(HWND hWnd, WPARAM wParam) {
  switch (wParam) {
    case VK_LEFT:
      if (--g_cursorCell < 0) g_cursorCell = kScoreCellCount - 1;
      break;
    case VK_UP:
      g_cursorCell -= kPlayerColumns;
      if (g_cursorCell < 0) g_cursorCell += kScoreCellCount;
      break;
    case VK_RIGHT:
      if (++g_cursorCell > kScoreCellCount - 1) g_cursorCell = 0;
      break;
    case VK_DOWN:
      g_cursorCell += kPlayerColumns;
      if (g_cursorCell > kScoreCellCount - 1) g_cursorCell -= kScoreCellCount;
      break;
    case VK_RETURN: EnterScore(hWnd); break;
    default: break;
  }
  UpdateJournal();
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
  UpdateJournal();
  InvalidateRect(hWnd, NULL, FALSE);
  return 0;
}

LRESULT OnPenUp(HWND hWnd, LPARAM lParam) {
  int cell = HitTestCell(PointX(lParam), PointY(lParam));
  if (cell == -1 || cell != g_pressedCell) return 0;
  g_cursorCell = cell;
  UpdateJournal();
  InvalidateRect(hWnd, NULL, FALSE);
  SendMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}
