// What the keypad and the names dialog share at their start: the shell
// makes them full screen with the ok button in the title bar and the
// input panel lowered, and their soft keys are "OK" and "キャンセル".
#include <aygshell.h>

#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "resources/resource.h"

void InitEntryDialog(HWND hDlg) {
  SHINITDLGINFO shidi;
  shidi.dwMask = SHIDIM_FLAGS;
  shidi.hDlg = hDlg;
  shidi.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
  SHInitDialog(&shidi);

  SHMENUBARINFO mbi;
  ZeroMemory(&mbi, sizeof(mbi));
  mbi.cbSize = sizeof(mbi);
  mbi.hwndParent = hDlg;
  mbi.dwFlags = SHCMBF_HMENU;
  mbi.nToolBarId = IDR_DIALOG_MENU;
  mbi.hInstRes = g_hInst;
  SHCreateMenuBar(&mbi);
}
