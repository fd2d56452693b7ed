// The commands of the menu bar and the accelerators: New, the OUT/IN
// switch, Exit and Ctrl+Q. They arrive as WM_COMMAND and are dispatched on
// the low 16 bits of wParam, so a menu item and an accelerator with the
// same number do the same thing. After each command that may change the
// round or the half, the journal is brought up to date.
#include <new>

#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "export/export.h"
#include "journal/journal.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

// A fresh round in place of the old one. The new card is made first, so
// that a failed allocation keeps the old round rather than leaving none.
void OnFileNew(HWND hWnd) {
  Scorecard* pNewCard = new (std::nothrow) Scorecard;
  if (pNewCard) {
    delete g_pScorecard;
    g_pScorecard = pNewCard;
  }
  InvalidateRect(hWnd, NULL, FALSE);
}

void OnToolsOutIn(HWND hWnd) {
  g_frontNine = g_frontNine == 0 ? 1 : 0;
  InvalidateRect(hWnd, NULL, FALSE);
}

}  // namespace

LRESULT OnCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_FILE_NEW:
      OnFileNew(hWnd);
      UpdateJournal();
      return 0;
    case IDM_TOOLS_OUT_IN:
      OnToolsOutIn(hWnd);
      UpdateJournal();
      return 0;
    case IDM_FILE_SAVE_AS:
      ExportScorecard(hWnd);
      UpdateJournal();
      return 0;
    case IDM_TOOLS_NAMES:
      OnToolsNames(hWnd);
      UpdateJournal();
      return 0;
    case IDM_TOOLS_ABOUT: OnToolsAbout(hWnd); return 0;
    // Exit and Ctrl+Q ask the window to close; the close routine asks
    // about unsaved scores, whoever asked to close.
    case IDM_FILE_EXIT:
    case IDM_QUIT: SendMessageW(hWnd, WM_CLOSE, 0, 0); return 0;
    default: return DefWindowProcW(hWnd, WM_COMMAND, wParam, lParam);
  }
}
