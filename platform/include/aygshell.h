// The shell's declarations for the program: the soft-key menu bar,
// full-screen dialogs, the input-panel bookkeeping and the special folders.
#pragma once

#include "windows.h"

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

// What the shell needs to make a window's menu bar. The shell leaves the
// bar's handle in hwndMB.
typedef struct tagSHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
  COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;

// The input-panel state the shell keeps for a window between its
// activation and settings-change notifications.
typedef struct tagSHACTIVATEINFO {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;

#define SPI_SETSIPINFO 224

// Full-screen dialogs: what SHInitDialog does with a dialog.
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001           // an "ok" button in the title bar sends IDOK
#define SHIDIF_SIZEDLG 0x0002              // the dialog takes the screen above the input panel
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004    // the dialog takes the screen between the bars
#define SHIDIF_SIPDOWN 0x0008              // the input panel is lowered
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010  // the whole screen below the title bar
#define SHIDIF_EMPTYMENU 0x0020            // an empty menu bar

typedef struct tagSHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

BOOL SHCreateMenuBar(SHMENUBARINFO* info);
BOOL SHInitExtraControls();
BOOL SHInitDialog(PSHINITDLGINFO info);
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// The special folders: only the application data folder, which is the
// program's own state folder (see SHGetSpecialFolderPath).
#define CSIDL_APPDATA 0x001a

BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);
