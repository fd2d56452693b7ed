// The About box: the program's icon, its version and two lines of text.
// It is made from the portrait template and, whenever its size changes,
// lays itself out after the template that fits the screen's shape: the
// wide one on a landscape or square screen.
#include "dialogs/dialogs.h"
#include "dialogs/template_layout.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

void OnSize(HWND hDlg) {
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  int templateId = width >= height ? IDD_ABOUT_WIDE : IDD_ABOUT;
  ApplyDialogTemplateLayout(g_hInst, hDlg, MAKEINTRESOURCE(templateId));
}

}  // namespace

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG: InitFullScreenDialog(hDlg); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(hDlg, kDialogClosed); return TRUE;
    case WM_SIZE: OnSize(hDlg); return FALSE;
    default: return FALSE;
  }
}

void OnToolsAbout(HWND hWnd) {
  // The result is not needed: About changes nothing.
  RunDialogFromTemplate(hWnd, IDD_ABOUT, AboutDlgProc);
}
