// Start-up: one copy per device, the window class, the main window and the
// message loop.
#include <windows.h>
#include <aygshell.h>

#include "app/main_window.h"
#include "resources/resource.h"
#include "state/program_state.h"

namespace {

const int kStringBufferLength = 100;  // units for the title and the class name

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow) {
  if (!CreateMainWindow(hInstance, nCmdShow)) return 0;

  HACCEL hAccelerators = LoadAcceleratorsW(hInstance, MAKEINTRESOURCE(IDR_ACCELERATORS));
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0)) {
    if (!TranslateAcceleratorW(msg.hwnd, hAccelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

BOOL CreateMainWindow(HINSTANCE hInstance, int nCmdShow) {
  g_hInst = hInstance;
  SHInitExtraControls();

  WCHAR szTitle[kStringBufferLength];
  WCHAR szWindowClass[kStringBufferLength];
  LoadStringW(hInstance, IDS_APP_TITLE, szTitle, kStringBufferLength);
  LoadStringW(hInstance, IDS_WINDOW_CLASS, szWindowClass, kStringBufferLength);

  // One copy per device: bring the running one, and any dialog it has
  // open, to the front and end.
  HWND hWndRunning = FindWindowW(szWindowClass, szTitle);
  if (hWndRunning) {
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(hWndRunning) | 0x01));
    return FALSE;
  }

  if (!RegisterMainWindowClass(hInstance, szWindowClass)) return FALSE;

  HWND hWnd = CreateWindowExW(0, szWindowClass, szTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
  if (!hWnd) return FALSE;

  // The menu bar covers the bottom of the default area: give up that much
  // of the window's height.
  if (g_hWndMenuBar) {
    RECT rcWindow;
    RECT rcMenuBar;
    GetWindowRect(hWnd, &rcWindow);
    GetWindowRect(g_hWndMenuBar, &rcMenuBar);
    rcWindow.bottom -= rcMenuBar.bottom - rcMenuBar.top;
    MoveWindow(hWnd, rcWindow.left, rcWindow.top, rcWindow.right - rcWindow.left,
               rcWindow.bottom - rcWindow.top, FALSE);
  }

  ShowWindow(hWnd, nCmdShow);
  UpdateWindow(hWnd);
  return TRUE;
}

ATOM RegisterMainWindowClass(HINSTANCE hInstance, LPCWSTR szWindowClass) {
  WNDCLASSW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCE(IDI_APP_ICON));
  wc.hCursor = NULL;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = NULL;
  wc.lpszClassName = szWindowClass;
  return RegisterClassW(&wc);
}
