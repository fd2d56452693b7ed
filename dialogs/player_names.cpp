// The player names dialog: one field per player, filled from the round;
// OK copies the four texts into the round, which then shows them in the
// header. Names alone never mark the round modified.
#include "dialogs/dialogs.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

const int kPlayerCount = 4;
const int kNameReadLength = 255;  // at most 254 characters and the terminator, as the round stores

void OnInitDialog(HWND hDlg) {
  InitEntryDialog(hDlg);
  for (int player = 1; player <= kPlayerCount; ++player)
    SetDlgItemTextW(hDlg, IDC_NAME_1 + player - 1, g_pScorecard->GetPlayerName(player));
}

void OnAccept(HWND hDlg) {
  for (int i = 0; i < kPlayerCount; ++i)
    GetDlgItemTextW(hDlg, IDC_NAME_1 + i, g_nameEditBuffers[i], kNameReadLength);
  EndDialog(hDlg, IDOK);
}

}  // namespace

INT_PTR CALLBACK PlayerNamesDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(hDlg); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnAccept(hDlg);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(hDlg, kDialogClosed); return TRUE;
    default: return FALSE;
  }
}

void OnToolsNames(HWND hWnd) {
  if (RunDialogFromTemplate(hWnd, IDD_PLAYER_NAMES, PlayerNamesDlgProc) != IDOK) return;
  for (int player = 1; player <= kPlayerCount; ++player)
    g_pScorecard->SetPlayerName(player, g_nameEditBuffers[player - 1]);
  InvalidateRect(hWnd, NULL, FALSE);
}
