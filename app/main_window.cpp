// The main window's procedure: its dispatch and its lifecycle.
#include <windows.h>
#include <aygshell.h>

#include <new>

#include "app/main_window.h"
#include "journal/journal.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

// Makes the menu bar and the round, which the journal then brings back
// when an earlier run ended without asking. A window without its round
// would have nothing to show or save, so when the round cannot be
// allocated the window refuses its creation and the program ends.
LRESULT OnCreate(HWND hWnd) {
  SHMENUBARINFO mbi;
  ZeroMemory(&mbi, sizeof(mbi));
  mbi.cbSize = sizeof(mbi);
  mbi.hwndParent = hWnd;
  mbi.dwFlags = SHCMBF_HMENU;
  mbi.nToolBarId = IDR_MAIN_MENU;
  mbi.hInstRes = g_hInst;
  g_hWndMenuBar = SHCreateMenuBar(&mbi) ? mbi.hwndMB : NULL;

  ZeroMemory(&g_activateInfo, sizeof(g_activateInfo));
  g_activateInfo.cbSize = sizeof(g_activateInfo);

  g_pScorecard = new (std::nothrow) Scorecard;
  if (!g_pScorecard) return -1;
  RestoreJournal();
  return 0;
}

// Closing, whoever asked (Exit, Ctrl+Q, the window's close button, a
// signal): with unsaved scores it first asks whether to save. Yes runs
// Save As and closes only when the round was saved; No closes; any other
// answer keeps everything as it was. A window that closes keeps nothing:
// the journal goes with the round.
LRESULT OnClose(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  if (g_pScorecard->IsModified()) {
    int answer = MessageBoxW(hWnd, TEXT("終了の前に保存しますか？"), TEXT("確認"), MB_YESNOCANCEL);
    if (answer == IDYES) {
      SendMessageW(hWnd, WM_COMMAND, IDM_FILE_SAVE_AS, 0);
      if (g_pScorecard->IsModified()) return 0;
    } else if (answer != IDNO) {
      return 0;
    }
  }
  RemoveJournal();
  return DefWindowProcW(hWnd, WM_CLOSE, wParam, lParam);
}

LRESULT OnDestroy() {
  DestroyWindow(g_hWndMenuBar);
  g_hWndMenuBar = NULL;
  PostQuitMessage(0);
  delete g_pScorecard;
  g_pScorecard = NULL;
  return 0;
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(hWnd);
    case WM_DESTROY: return OnDestroy();
    case WM_ACTIVATE: SHHandleWMActivate(hWnd, wParam, lParam, &g_activateInfo, 0); return 0;
    case WM_PAINT: return PaintScorecard(hWnd);
    case WM_CLOSE: return OnClose(hWnd, wParam, lParam);
    case WM_SETTINGCHANGE: SHHandleWMSettingChange(hWnd, wParam, lParam, &g_activateInfo); return 0;
    case WM_KEYDOWN: return OnKeyDown(hWnd, wParam);
    case WM_COMMAND: return OnCommand(hWnd, wParam, lParam);
    case WM_LBUTTONDOWN: return OnPenDown(hWnd, lParam);
    case WM_LBUTTONUP: return OnPenUp(hWnd, lParam);
    default: return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}
