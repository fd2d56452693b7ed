// What the program's dialogs share: each is run modally from its template
// resource with the main window as its owner, and at its start the shell
// makes it full screen with the ok button in the title bar and the input
// panel lowered. The keypad and the names dialog add the soft keys "OK"
// and "キャンセル".
#include <aygshell.h>

#include "dialogs/dialogs.h"
#include "resources/resource.h"
#include "state/program_state.h"

INT_PTR RunDialogFromTemplate(HWND hWndOwner, int templateId, DLGPROC dialogProc) {
  HRSRC hResource = FindResourceW(g_hInst, MAKEINTRESOURCE(templateId), RT_DIALOG);
  HGLOBAL hTemplate = LoadResource(g_hInst, hResource);
  return DialogBoxIndirectParamW(g_hInst, static_cast<LPCDLGTEMPLATEW>(hTemplate), hWndOwner, dialogProc, 0);
}

void InitFullScreenDialog(HWND hDlg) {
  SHINITDLGINFO shidi;
  shidi.dwMask = SHIDIM_FLAGS;
  shidi.hDlg = hDlg;
  shidi.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
  SHInitDialog(&shidi);
}

void InitEntryDialog(HWND hDlg) {
  InitFullScreenDialog(hDlg);

  SHMENUBARINFO mbi;
  ZeroMemory(&mbi, sizeof(mbi));
  mbi.cbSize = sizeof(mbi);
  mbi.hwndParent = hDlg;
  mbi.dwFlags = SHCMBF_HMENU;
  mbi.nToolBarId = IDR_DIALOG_MENU;
  mbi.hInstRes = g_hInst;
  SHCreateMenuBar(&mbi);
}
