// The window functions the program calls. Each checks its handles and
// arguments, sets the last error on failure and forwards to the window
// manager.
#include <windows.h>

#include <algorithm>
#include <string>

#include "gdi/device_context.h"
#include "gdi/icon.h"
#include "host/screen.h"
#include "kernel/fail.h"
#include "kernel/module.h"
#include "user/accelerators.h"
#include "user/bitmaps.h"
#include "user/default_processing.h"
#include "user/deferred_moves.h"
#include "user/desktop.h"
#include "user/dialog_manager.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/painting.h"
#include "user/shared_icons.h"
#include "user/single_instance.h"
#include "user/window.h"

namespace {

user::Window* Checked(HWND handle) {
  user::Window* window = user::FromHandle(handle);
  if (!window) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  return window;
}

std::u16string_view TextOrEmpty(LPCWSTR text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

RECT ToRect(const gdi::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
      !*windowClass->lpszClassName || windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0) {
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  }
  user::WindowClass c;
  c.name = windowClass->lpszClassName;
  c.style = windowClass->style;
  c.proc = windowClass->lpfnWndProc;
  c.instance = windowClass->hInstance;
  c.icon = windowClass->hIcon;
  c.background = windowClass->hbrBackground;
  const user::WindowClass* registered = user::RegisterWindowClass(c);
  if (!registered) return kernel::Fail(ERROR_CLASS_ALREADY_EXISTS);
  // The atom only has to be non-zero and distinct per class.
  return static_cast<ATOM>(0xC000 + (reinterpret_cast<uintptr_t>(registered) >> 4 & 0x3FFF));
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const user::WindowClass* windowClass =
      className && !IS_INTRESOURCE(className) ? user::FindWindowClass(className) : nullptr;
  if (!windowClass) return kernel::Fail(ERROR_CLASS_DOES_NOT_EXIST, nullptr);
  if ((style & WS_CHILD) && !parent) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  return user::CreateWindowInternal(exStyle, windowClass, TextOrEmpty(windowName), style, x, y, width, height,
                                    parent, menu, instance, param);
}

BOOL DestroyWindow(HWND handle) {
  user::Window* window = Checked(handle);
  return window && user::DestroyWindowInternal(window) ? TRUE : FALSE;
}

// Answers whether the window was shown before.
BOOL ShowWindow(HWND handle, int command) {
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  return user::ShowWindowInternal(window, command) ? TRUE : FALSE;
}

// Paints the window at once, bypassing the queue, when it has something to
// paint.
BOOL UpdateWindow(HWND handle) {
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  if (!window->update.Empty()) user::Send(window, WM_PAINT, 0, 0);
  return TRUE;
}

// Top-level windows are placed in screen coordinates, child windows in
// their parent's client coordinates.
BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  if (window->parent) {
    x += window->parent->rect.left;
    y += window->parent->rect.top;
  }
  user::MoveWindowInternal(window, {x, y, x + std::max(width, 0), y + std::max(height, 0)}, repaint != FALSE);
  return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  if (!rect) return kernel::Fail(ERROR_INVALID_PARAMETER);
  *rect = RECT{0, 0, window->rect.Width(), window->rect.Height()};
  return TRUE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  if (!rect) return kernel::Fail(ERROR_INVALID_PARAMETER);
  *rect = ToRect(window->rect);
  return TRUE;
}

// Looks among this process's top-level windows, then asks a running copy
// of the program. A null class or title matches any.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::u16string_view wantedClass = className ? std::u16string_view(className) : std::u16string_view();
  std::u16string_view wantedTitle = windowName ? std::u16string_view(windowName) : std::u16string_view();
  if (className && IS_INTRESOURCE(className)) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  if (user::Window* window = user::FindTopLevel(wantedClass, wantedTitle)) return window->handle;
  if (className && windowName) return user::FindForeignWindow(wantedClass, wantedTitle);
  return nullptr;
}

// The lowest bit of the handle asks for the windows it owns (an open
// dialog) to come to the front with it.
BOOL SetForegroundWindow(HWND handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  bool withOwned = value & 1;
  HWND window = reinterpret_cast<HWND>(value & ~uintptr_t{1});
  if (user::IsForeignWindow(window)) return user::RaiseForeignWindow(window, withOwned) ? TRUE : FALSE;
  user::Window* target = Checked(window);
  if (!target || target->parent) return FALSE;
  user::BringToFront(target, withOwned);
  return TRUE;
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  user::Window* window = Checked(handle);
  return window ? user::Send(window, message, wParam, lParam) : 0;
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle && !Checked(handle)) return FALSE;
  user::Post(handle, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) { user::PostQuit(exitCode); }

// Only the unfiltered form is supported: every window, every message.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg || window || filterMin || filterMax) return kernel::Fail(ERROR_INVALID_PARAMETER, -1);
  return user::NextMessage(msg) ? TRUE : FALSE;
}

// Posts the character a key-down types, ahead of what is queued, as the
// platform does.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  WCHAR ch = user::CharacterForKey(static_cast<UINT>(msg->wParam), user::KeyIsDown(VK_SHIFT),
                                   user::KeyIsDown(VK_CONTROL));
  if (!ch) return FALSE;
  user::PostNext(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return kernel::Fail(ERROR_INVALID_PARAMETER);
  user::Window* window = msg->hwnd ? Checked(msg->hwnd) : nullptr;
  return window ? user::Send(window, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  user::Window* window = Checked(handle);
  return window ? user::DefaultProcessing(window, message, wParam, lParam) : 0;
}

// A null window stands for every top-level window; a null rectangle for
// the whole client area.
BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  if (!handle) {
    for (user::Window* window : user::TopLevelWindows()) user::Invalidate(window, nullptr, erase != FALSE);
    return TRUE;
  }
  user::Window* window = Checked(handle);
  if (!window) return FALSE;
  if (!rect) {
    user::Invalidate(window, nullptr, erase != FALSE);
    return TRUE;
  }
  gdi::Rect area =
      gdi::Rect{rect->left, rect->top, rect->right, rect->bottom}.Offset(window->rect.left, window->rect.top);
  user::Invalidate(window, &area, erase != FALSE);
  return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  user::Window* window = Checked(handle);
  if (!window) return nullptr;
  if (!paint) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  return user::BeginPaintInternal(window, paint);
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  if (!Checked(handle)) return FALSE;
  if (!paint || !gdi::DestroyDeviceContext(paint->hdc)) return kernel::Fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName) {
  return user::LoadAcceleratorTable(instance, tableName);
}

// A key-down listed in the table becomes WM_COMMAND with the entry's
// command and the notification code 1, sent to `window`; the key-down
// itself goes no further.
int TranslateAcceleratorW(HWND handle, HACCEL table, LPMSG msg) {
  if (!msg || !user::IsAcceleratorTable(table))
    return kernel::Fail(msg ? ERROR_INVALID_ACCEL_HANDLE : ERROR_INVALID_PARAMETER);
  user::Window* window = user::FromHandle(handle);
  if (!window || !window->enabled) return 0;
  std::optional<WORD> command = user::MatchAccelerator(table, *msg);
  if (!command) return 0;
  user::Send(window, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
  return 1;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName) {
  if (!instance || !iconName) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  return user::LoadSharedIcon(instance, iconName);
}

// Icons from LoadIconW are shared: destroying one changes nothing.
BOOL DestroyIcon(HICON icon) {
  if (!gdi::LookupIcon(icon)) return kernel::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// Unlike icons, every call makes a new bitmap object of the caller's, which
// it releases with DeleteObject. A resource that is missing, or that is no
// bitmap this platform reads, answers null with the reason in the last
// error. The platform's own bitmaps (a null instance) are not there.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR bitmapName) {
  if (!instance || !bitmapName) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  return user::LoadBitmapObject(instance, bitmapName);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return user::ScreenWidth();
    case SM_CYSCREEN: return user::ScreenHeight();
    default: return 0;
  }
}

// The high bit is set while the key is down.
SHORT GetKeyState(int virtualKey) { return user::KeyIsDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0; }

// ---- Deferred moves --------------------------------------------------------

// A batch with room for `count` moves; it grows past that when more come.
HDWP BeginDeferWindowPos(int count) {
  if (count < 0) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  HDWP batch = user::BeginDeferredBatch(static_cast<size_t>(count));
  if (!batch) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  return batch;
}

// Adds a move and answers the batch's handle, which stays the same. Every
// window of a batch must have the batch's parent. Without SWP_NOZORDER only
// a null insertAfter (the top) is taken, and the z-order is left as it is
// (FIXME: the window is not raised). On any failure with a known batch the
// batch is dropped, as on the platform.
HDWP DeferWindowPos(HDWP batch, HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) {
  if (!user::IsDeferredBatch(batch)) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  const DWORD error = user::AddDeferredMove(batch, window, insertAfter, x, y, width, height, flags);
  if (error != ERROR_SUCCESS) return kernel::Fail(error, nullptr);
  return batch;
}

// Applies the moves in the order they were added and frees the batch. A
// window destroyed since its move was added is passed over; the others
// still move, and the answer is FALSE with ERROR_INVALID_WINDOW_HANDLE.
BOOL EndDeferWindowPos(HDWP batch) {
  if (!user::IsDeferredBatch(batch)) return kernel::Fail(ERROR_INVALID_HANDLE);
  const DWORD error = user::EndDeferredBatch(batch);
  if (error != ERROR_SUCCESS) return kernel::Fail(error);
  return TRUE;
}

// ---- Dialogs ---------------------------------------------------------------

// Runs a modal dialog from template bytes. The template must lie in one of
// the modules' resources, which is how the walk knows where its bytes end
// (a deliberate difference: any memory would do on the device).
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM initParam) {
  std::optional<std::span<const uint8_t>> resource = kernel::FindResourceByAddress(dialogTemplate);
  if (!resource || !proc) return kernel::Fail(ERROR_INVALID_PARAMETER, -1);
  user::Window* ownerWindow = owner ? Checked(owner) : nullptr;
  if (owner && !ownerWindow) return -1;
  auto* start = reinterpret_cast<const uint8_t*>(dialogTemplate);
  size_t size = static_cast<size_t>(resource->data() + resource->size() - start);
  return user::RunModalDialog(instance, start, size, ownerWindow, proc, initParam);
}

// The owner is disabled while the box is open; a null owner is allowed. A
// null caption is the platform's "エラー".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  user::Window* ownerWindow = owner ? Checked(owner) : nullptr;
  if (owner && !ownerWindow) return 0;
  return user::RunMessageBox(user::TopLevelOf(ownerWindow), TextOrEmpty(text), caption ? caption : u"エラー",
                             type);
}

// Marks the dialog ended with its result; its loop ends before the next
// message.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  user::Window* window = Checked(dialog);
  if (!window) return FALSE;
  if (!user::EndDialogInternal(window, result)) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  user::Window* window = Checked(dialog);
  if (!window) return nullptr;
  user::Window* item = user::DialogItem(window, id);
  if (!item) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  return item->handle;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""));
  return TRUE;
}

// Copies at most bufferMax - 1 units and a terminator; answers the units
// copied. A missing control leaves an empty text.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return kernel::Fail(ERROR_INVALID_PARAMETER);
  buffer[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  return static_cast<UINT>(
      SendMessageW(item, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  WCHAR text[16];
  wsprintfW(text, isSigned ? u"%d" : u"%u", value);
  return SetDlgItemTextW(dialog, id, text);
}

// Reads the control's text as a decimal number: leading blanks, an
// optional minus sign when signed, digits, trailing blanks. Anything else,
// an empty text and a number out of range fail with 0 and *translated
// FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  std::u16string text(static_cast<size_t>(SendMessageW(item, WM_GETTEXTLENGTH, 0, 0)) + 1, u'\0');
  SendMessageW(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  const WCHAR* p = text.c_str();
  while (*p == u' ') ++p;
  bool negative = false;
  if (isSigned && *p == u'-') {
    negative = true;
    ++p;
  }
  if (*p < u'0' || *p > u'9') return 0;
  uint64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - u'0');
    if (value > (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull)) return 0;
  }
  while (*p == u' ') ++p;
  if (*p) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(0u - static_cast<uint32_t>(value)) : static_cast<UINT>(value);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

// Dialog units to pixels with the fixed base units: x * 6 / 4, y * 12 / 8.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  user::Window* window = Checked(dialog);
  if (!window) return FALSE;
  if (!rect || !user::DialogStateOf(window))
    return kernel::Fail(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
  gdi::Rect r = user::DialogUnitsToPixels({rect->left, rect->top, rect->right, rect->bottom});
  *rect = RECT{r.left, r.top, r.right, r.bottom};
  return TRUE;
}
