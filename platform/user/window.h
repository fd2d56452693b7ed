// The window record and the window tree: classes, windows, z-order,
// activation and focus. The Win32-named functions in api.cpp check their
// arguments and forward here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/rect.h"
#include "gdi/region.h"
#include "user/desktop.h"

namespace user {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HBRUSH background = nullptr;
};

// What a window class keeps on each of its windows: the dialog manager's
// state on a dialog, a control's state, a shell bar's buttons. The window
// owns it; it goes when the window is freed.
struct WindowData {
  virtual ~WindowData() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  WNDPROC proc = nullptr;
  std::u16string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  gdi::Rect rect;                 // screen coordinates; the client area is the whole window
  Window* parent = nullptr;       // child windows only
  Window* owner = nullptr;        // top-level windows only
  std::vector<Window*> children;  // bottom to top
  UINT_PTR id = 0;                // a child's control id
  bool enabled = true;
  bool destroyed = false;
  bool topmost = false;      // WS_EX_TOPMOST: above every normal top-level window (the shell's bars, popups)
  bool neverActive = false;  // WS_EX_NOACTIVATE: never the active window; taps on it leave activation alone
  ScreenArea keepsTo = ScreenArea::None;  // the part of the screen it keeps to when the screen turns
  int callsRunning = 0;                   // procedure calls on it in progress; it is freed only at 0
  gdi::Region update;                     // screen coordinates
  bool eraseNeeded = false;
  std::unique_ptr<WindowData> data;  // the class's own state

  // The class's state when it is of type T.
  template <typename T>
  T* DataAs() const {
    return dynamic_cast<T*>(data.get());
  }
};

// A window is shown while its style has WS_VISIBLE; it is seen only when
// its ancestors are shown too.
inline bool IsShown(const Window* window) { return (window->style & WS_VISIBLE) != 0; }

// The top-level window a window belongs to (itself when it is one); null
// for null.
inline Window* TopLevelOf(Window* window) {
  while (window && window->parent) window = window->parent;
  return window;
}

// Whether `window` is `ancestor` or one of its descendants.
inline bool IsInside(const Window* window, const Window* ancestor) {
  for (const Window* w = window; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// ---- Classes and windows ------------------------------------------------

const WindowClass* RegisterWindowClass(const WindowClass& windowClass);
const WindowClass* FindWindowClass(std::u16string_view name);

Window* FromHandle(HWND handle);
HWND CreateWindowInternal(DWORD exStyle, const WindowClass* windowClass, std::u16string_view title,
                          DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                          HINSTANCE instance, LPVOID param);
bool DestroyWindowInternal(Window* window);
// Frees a destroyed window's record once no procedure call on it runs.
void FreeIfUnused(Window* window);
void EnableWindowInternal(Window* window, bool enable);
bool ShowWindowInternal(Window* window, int command);
void MoveWindowInternal(Window* window, const gdi::Rect& rect, bool repaint);
void SetWindowTitle(Window* window, std::u16string_view title);

const std::vector<Window*>& TopLevelWindows();  // bottom to top
// Every live window, top-level windows bottom to top, each followed by its
// children; for dumps and counts.
std::vector<Window*> AllWindows();
// Window records held, destroyed ones not yet freed included.
size_t WindowRecordCount();
Window* FindTopLevel(std::u16string_view className, std::u16string_view title);
Window* MainWindow();  // the program's first top-level window, closed from outside
Window* ActiveWindow();
Window* FocusWindow();
void Activate(Window* window);
Window* SetFocusInternal(Window* window);
Window* WindowAtPoint(int x, int y);  // topmost visible window under a screen point

// Destroys every window and forgets every class and window record, as the
// end of the process would (for Shutdown).
void ResetWindows();

}  // namespace user
