// The main window's procedure: its dispatch and its lifecycle.
#include <new>

#include "app/main_window.h"
#include "resources/resource.h"

HWND g_hWndMenuBar = NULL;       // the main window's soft-key menu bar, or null
Scorecard* g_pScorecard = NULL;  // the round; owned by the main window
SHACTIVATEINFO g_activateInfo;   // the shell's input-panel state for the main window

namespace {

// Makes the menu bar and the round. A window without its round would have
// nothing to show or save, so when the round cannot be allocated the
// window refuses its creation and the program ends.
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
  return g_pScorecard ? 0 : -1;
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
    case WM_SETTINGCHANGE: SHHandleWMSettingChange(hWnd, wParam, lParam, &g_activateInfo); return 0;
    default: return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}
