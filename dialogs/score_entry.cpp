// The score keypad: ten digit keys and a clear key beside a right-aligned
// number field; the soft keys OK and Cancel end it. The value being typed
// lives only in the field, as its decimal text, which holds at most eight
// digits: so the field always shows the number the user typed, and no
// total of eighteen such scores can overflow.
#include "dialogs/dialogs.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

const int kMaxDigits = 8;
const UINT kLargestBeforeAnotherDigit = 9999999;  // seven digits: one more still fits

void OnInitDialog(HWND hDlg) {
  InitEntryDialog(hDlg);
  SendDlgItemMessageW(hDlg, IDC_SCORE_EDIT, EM_LIMITTEXT, kMaxDigits, 0);
  SetDlgItemInt(hDlg, IDC_SCORE_EDIT, 0, FALSE);
}

// Appends the key's digit to the field's value; a digit that would make
// it longer than the field holds is ignored.
void OnDigitKey(HWND hDlg, int id) {
  UINT value = GetDlgItemInt(hDlg, IDC_SCORE_EDIT, NULL, FALSE);
  if (value > kLargestBeforeAnotherDigit) return;
  UINT digit = static_cast<UINT>((id - 999) % 10);
  SetDlgItemInt(hDlg, IDC_SCORE_EDIT, value * 10 + digit, FALSE);
}

}  // namespace

INT_PTR CALLBACK ScoreEntryDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(hDlg); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        g_enteredScore = static_cast<int>(GetDlgItemInt(hDlg, IDC_SCORE_EDIT, NULL, FALSE));
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      // The keys count only as clicks: the whole wParam is the key's id
      // with the notification code 0.
      if (wParam >= IDC_KEY_1 && wParam <= IDC_KEY_0) {
        OnDigitKey(hDlg, static_cast<int>(wParam));
        return TRUE;
      }
      if (wParam == IDC_KEY_CLEAR) {
        SetDlgItemInt(hDlg, IDC_SCORE_EDIT, 0, FALSE);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(hDlg, kDialogClosed); return TRUE;
    default: return FALSE;
  }
}
