// The shell functions the program calls, and the Save dialog of the
// common dialogs.
#include <aygshell.h>
#include <commdlg.h>

#include <memory>
#include <string>

#include "kernel/codepage.h"
#include "kernel/fail.h"
#include "kernel/folder_entries.h"
#include "kernel/paths.h"
#include "shell/save_dialog.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/input.h"
#include "user/window.h"

// Makes the soft-key menu bar of a top-level window from a menu resource
// (SHCMBF_HMENU) or empty (SHCMBF_EMPTYBAR), across the bottom of the
// screen; it is shown while its window is the active one. Leaves the
// bar's handle in the record.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info || info->cbSize != sizeof(SHMENUBARINFO)) return kernel::Fail(ERROR_INVALID_PARAMETER);
  user::Window* parent = user::FromHandle(info->hwndParent);
  if (!parent || parent->parent) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE);
  std::vector<shell::MenuBarButton> buttons;
  if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
    if (!(info->dwFlags & SHCMBF_HMENU)) {
      // Tool-bar resources are not supported; the program makes bars from menus.
      return kernel::Fail(ERROR_NOT_SUPPORTED);
    }
    if (!shell::LoadMenuBarButtons(info->hInstRes, info->nToolBarId, &buttons)) return FALSE;
  }
  HWND handle = shell::CreateMenuBarWindow(parent, info->hInstRes, std::move(buttons));
  if (!handle) return FALSE;
  info->hwndMB = handle;
  return TRUE;
}

// Every control the program uses is one of the platform's own, so there
// are no further classes to register.
BOOL SHInitExtraControls() { return TRUE; }

// Keeps the record in step with the window's activation: the focus inside
// the window is remembered when it goes inactive and given back when it
// comes back, with the input panel's state.
BOOL SHHandleWMActivate(HWND handle, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
  user::Window* window = user::FromHandle(handle);
  if (!window || !info || info->cbSize != sizeof(SHACTIVATEINFO))
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  if (LOWORD(wParam) == WA_INACTIVE) {
    info->fActive = 0;
    user::Window* focus = user::FocusWindow();
    info->hwndLastFocus = focus && user::IsInside(focus, window) ? focus->handle : nullptr;
    info->fSipOnDeactivation = user::TextInputOn() ? 1 : 0;
    return TRUE;
  }
  info->fActive = 1;
  if (user::Window* last = user::FromHandle(info->hwndLastFocus)) user::SetFocusInternal(last);
  return TRUE;
}

// Follows a settings change: the input panel's state is taken into the
// record. The panel is the host's own keyboard, drawn over the screen, so
// the window keeps its size.
BOOL SHHandleWMSettingChange(HWND handle, WPARAM wParam, LPARAM, SHACTIVATEINFO* info) {
  if (!user::FromHandle(handle) || !info || info->cbSize != sizeof(SHACTIVATEINFO))
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  if (wParam == SPI_SETSIPINFO) info->fSipUp = user::TextInputOn() ? 1 : 0;
  return TRUE;
}

// Hands a dialog to the shell: SHIDIF_SIZEDLGFULLSCREEN puts it between
// the two bars (and keeps it there when the screen turns), SHIDIF_DONEBUTTON
// shows the title bar's "ok" button while it is active, SHIDIF_SIPDOWN
// lowers the input panel, SHIDIF_EMPTYMENU gives it an empty menu bar.
BOOL SHInitDialog(PSHINITDLGINFO info) {
  if (!info) return kernel::Fail(ERROR_INVALID_PARAMETER);
  user::Window* dialog = user::FromHandle(info->hDlg);
  if (!dialog || dialog->parent) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE);
  shell::InitDialog(dialog, (info->dwMask & SHIDIM_FLAGS) ? info->dwFlags : 0);
  return TRUE;
}

// Answers TRUE with the full path in lpstrFile (nFileOffset and
// nFileExtension set), or FALSE when the user cancelled. A path that does
// not fit nMaxFile is refused in the dialog, which says so, rather than
// answered with FALSE. The record's Flags are not needed: the question
// before replacing a file is always asked.
BOOL GetSaveFileNameW(LPOPENFILENAMEW record) {
  if (!record || record->lStructSize != sizeof(OPENFILENAMEW) || !record->lpstrFile ||
      record->nMaxFile == 0) {
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  }
  user::Window* owner = record->hwndOwner ? user::FromHandle(record->hwndOwner) : nullptr;
  if (record->hwndOwner && !owner) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE);
  return shell::RunSaveDialog(record, user::TopLevelOf(owner)) ? TRUE : FALSE;
}

// Only CSIDL_APPDATA, which here is the program's own state folder rather
// than one the user's programs share (kernel::StateFolder); `create` makes
// each missing part of it, the user's alone (0700).
BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
  if (path == nullptr) return kernel::Fail(ERROR_INVALID_PARAMETER);
  path[0] = 0;
  if (folder != CSIDL_APPDATA) return kernel::Fail(ERROR_NOT_SUPPORTED);
  const std::string utf8 = kernel::StateFolder();
  if (utf8.empty()) return kernel::Fail(ERROR_PATH_NOT_FOUND);
  bool malformed = false;
  const std::u16string name = kernel::ConvertFromUtf8(utf8, &malformed);
  if (malformed) return kernel::Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (name.size() >= MAX_PATH) return kernel::Fail(ERROR_INSUFFICIENT_BUFFER);
  if (create) {
    if (const DWORD error = kernel::MakeFolders(utf8); error != ERROR_SUCCESS) return kernel::Fail(error);
  }
  name.copy(path, name.size());
  path[name.size()] = 0;
  return TRUE;
}
