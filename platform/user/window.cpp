// Window classes, the window tree and z-order, activation and focus.
//
// Windows live in a table by handle. A destroyed window's record is kept
// until no procedure call on it is running any more, so that a procedure
// that destroys its own window can still return through it; a handle is
// not given again until the table's range has gone round, so a stale one
// finds nothing.
#include "user/window.h"

#include <algorithm>

#include "host/screen.h"
#include "kernel/ascii_case.h"
#include "kernel/fail.h"
#include "kernel/handle_table.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/window_events.h"

namespace user {

namespace {

struct State {
  std::vector<std::unique_ptr<WindowClass>> classes;
  // Destroyed windows stay until freed.
  kernel::HandleTable<HWND, std::unique_ptr<Window>> windows{kernel::kWindowHandles};
  std::vector<Window*> topLevel;  // bottom to top
  Window* main = nullptr;
  Window* active = nullptr;
  Window* focus = nullptr;
};

State& S() {
  static State state;
  return state;
}

// Class names compare without regard to ASCII case, as on the platform.
bool SameClassName(std::u16string_view a, std::u16string_view b) {
  return kernel::EqualIgnoringAsciiCase(a, b);
}

void RemoveFrom(std::vector<Window*>& list, Window* window) {
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

// Top-level windows above every normal one (the shell's bars) stay at the
// end of the z-order.
void InsertTopLevel(Window* window) {
  auto& list = S().topLevel;
  if (window->topmost) {
    list.push_back(window);
    return;
  }
  auto firstTopmost = std::find_if(list.begin(), list.end(), [](Window* w) { return w->topmost; });
  list.insert(firstTopmost, window);
}

void ShiftTree(Window* window, int dx, int dy) {
  window->rect = window->rect.Offset(dx, dy);
  window->update.Offset(dx, dy);
  for (Window* child : window->children) ShiftTree(child, dx, dy);
}

Window* NextActivationCandidate(const Window* leaving) {
  // The owner first, then the topmost remaining normal window.
  if (leaving->owner && !leaving->owner->destroyed && IsShown(leaving->owner)) return leaving->owner;
  auto& list = S().topLevel;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Window* w = *it;
    if (w != leaving && !w->destroyed && IsShown(w) && !w->neverActive && w->enabled) return w;
  }
  return nullptr;
}

void DestroyTree(Window* window) {
  // The window hears WM_DESTROY before its children, as on the platform.
  Send(window, WM_DESTROY, 0, 0);
  // By handle: a child's destruction may take another child with it.
  std::vector<HWND> children;
  for (Window* child : window->children) children.push_back(child->handle);
  for (HWND child : children)
    if (Window* c = FromHandle(child)) DestroyWindowInternal(c);
}

}  // namespace

void ResetWindows() {
  State& s = S();
  // By handle: a window's destruction takes the windows it owns with it.
  std::vector<HWND> topLevel;
  for (Window* w : s.topLevel) topLevel.push_back(w->handle);
  for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it)
    if (Window* w = FromHandle(*it)) DestroyWindowInternal(w);
  // A later Startup begins from nothing, as a new process would; handles
  // of before stay stale.
  s.windows.Clear();
  s.classes.clear();
  s.topLevel.clear();
  s.main = s.active = s.focus = nullptr;
}

// ---- Classes ---------------------------------------------------------------

const WindowClass* RegisterWindowClass(const WindowClass& windowClass) {
  if (FindWindowClass(windowClass.name)) return nullptr;
  S().classes.push_back(std::make_unique<WindowClass>(windowClass));
  return S().classes.back().get();
}

const WindowClass* FindWindowClass(std::u16string_view name) {
  for (const auto& c : S().classes)
    if (SameClassName(c->name, name)) return c.get();
  return nullptr;
}

// ---- Windows ---------------------------------------------------------------

Window* FromHandle(HWND handle) {
  std::unique_ptr<Window>* w = S().windows.Find(handle);
  if (!w || (*w)->destroyed) return nullptr;
  return w->get();
}

HWND CreateWindowInternal(DWORD exStyle, const WindowClass* windowClass, std::u16string_view title,
                          DWORD style, int x, int y, int width, int height, HWND parentHandle, HMENU menu,
                          HINSTANCE instance, LPVOID param) {
  State& s = S();
  Window* parent = nullptr;
  Window* owner = nullptr;
  if (style & WS_CHILD) {
    parent = FromHandle(parentHandle);
    if (!parent) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  } else if (parentHandle) {
    owner = FromHandle(parentHandle);
    if (!owner) return kernel::Fail(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    owner = TopLevelOf(owner);  // the owner is always a top-level window
  }

  auto window = std::make_unique<Window>();
  Window* w = window.get();
  HWND made = s.windows.Add(std::move(window));
  if (!made) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);  // every window handle is taken
  w->handle = made;
  w->windowClass = windowClass;
  w->proc = windowClass->proc;
  w->title = title;
  w->style = style & ~WS_VISIBLE;  // shown once created, as on the platform
  w->exStyle = exStyle;
  w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  w->neverActive = (exStyle & WS_EX_NOACTIVATE) != 0;
  w->parent = parent;
  w->owner = owner;
  w->enabled = !(style & WS_DISABLED);
  if (parent) {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    w->rect = gdi::Rect{x, y, x + width, y + height}.Offset(parent->rect.left, parent->rect.top);
    w->id = reinterpret_cast<UINT_PTR>(menu);
  } else {
    gdi::Rect area = DefaultWindowArea();
    if (x == CW_USEDEFAULT) {
      x = area.left;
      y = area.top;
    }
    if (width == CW_USEDEFAULT) {
      width = area.Width();
      height = area.Height();
      w->keepsTo = ScreenArea::BelowTitleBar;
    }
    w->rect = {x, y, x + width, y + height};
  }

  if (parent)
    parent->children.push_back(w);
  else
    InsertTopLevel(w);
  // The platform's own classes (bars, dialogs, boxes) carry no instance.
  if (!parent && !s.main && windowClass->instance) {
    // The host's window is known by the main window's class and title.
    s.main = w;
    if (host::Screen* screen = CurrentScreen()) {
      screen->SetClassName(windowClass->name);
      screen->SetTitle(w->title);
    }
  }

  CREATESTRUCTW create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parentHandle;
  create.cy = w->rect.Height();
  create.cx = w->rect.Width();
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = w->title.c_str();
  create.lpszClass = windowClass->name.c_str();
  create.dwExStyle = exStyle;
  HWND handle = w->handle;
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // The procedure refused its creation: the window goes again at once.
    if (FromHandle(handle)) DestroyWindowInternal(w);
    return kernel::Fail(ERROR_GEN_FAILURE, nullptr);
  }
  if (!FromHandle(handle)) return nullptr;
  if (!parent) TopLevelWindowsChanged();
  if (style & WS_VISIBLE) ShowWindowInternal(w, parent ? SW_SHOWNA : SW_SHOW);
  return handle;
}

bool DestroyWindowInternal(Window* w) {
  if (!w || w->destroyed) return false;
  State& s = S();
  if (IsShown(w)) {
    w->style &= ~WS_VISIBLE;
    InvalidateUncovered(w->rect, w);
  }
  // The focus leaves first, so that a control hears it lose the focus (an
  // edit then stops the host's text input).
  if (s.focus && IsInside(s.focus, w)) SetFocusInternal(nullptr);
  if (w->destroyed) return true;
  DestroyTree(w);
  // Windows it owns go with it (a menu bar, an open dialog).
  std::vector<HWND> owned;
  for (Window* t : s.topLevel)
    if (t->owner == w && !t->destroyed) owned.push_back(t->handle);
  for (HWND t : owned)
    if (Window* o = FromHandle(t)) DestroyWindowInternal(o);

  w->destroyed = true;
  WindowDestroyed(w);
  bool wasTopLevel = !w->parent;
  if (w->parent)
    RemoveFrom(w->parent->children, w);
  else
    RemoveFrom(s.topLevel, w);
  if (s.main == w) s.main = nullptr;
  if (CaptureWindow() == w) SetCaptureInternal(nullptr);
  if (s.active == w) {
    s.active = nullptr;
    if (Window* next = NextActivationCandidate(w)) Activate(next);
    ActiveWindowChanged();
  }
  if (wasTopLevel) TopLevelWindowsChanged();
  FreeIfUnused(w);
  return true;
}

void FreeIfUnused(Window* w) {
  if (!w->destroyed || w->callsRunning > 0) return;
  S().windows.Remove(w->handle);
}

// A disabled window takes no input; it still paints. It hears WM_ENABLE.
void EnableWindowInternal(Window* w, bool enable) {
  if (w->enabled == enable) return;
  w->enabled = enable;
  if (!enable && S().focus && IsInside(S().focus, w)) SetFocusInternal(nullptr);
  Send(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
}

bool ShowWindowInternal(Window* w, int command) {
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    if (!wasVisible) return false;
    Send(w, WM_SHOWWINDOW, FALSE, 0);
    w->style &= ~WS_VISIBLE;
    InvalidateUncovered(w->rect, w);
    if (S().active == w) {
      S().active = nullptr;
      if (Window* next = NextActivationCandidate(w)) Activate(next);
      ActiveWindowChanged();
    }
    return true;
  }
  if (!wasVisible) {
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    w->style |= WS_VISIBLE;
    Invalidate(w, nullptr, true);
  }
  if (!w->parent && !w->neverActive && command != SW_SHOWNA) Activate(w);
  return wasVisible;
}

void MoveWindowInternal(Window* w, const gdi::Rect& rect, bool repaint) {
  gdi::Rect old = w->rect;
  ShiftTree(w, rect.left - old.left, rect.top - old.top);
  w->rect.right = rect.right;
  w->rect.bottom = rect.bottom;
  w->update.IntersectWith(w->rect);
  if (repaint && IsShown(w)) {
    InvalidateUncovered(old, w);
    Invalidate(w, nullptr, true);
  }
  if (old.left != rect.left || old.top != rect.top) {
    int x = w->parent ? rect.left - w->parent->rect.left : rect.left;
    int y = w->parent ? rect.top - w->parent->rect.top : rect.top;
    Send(w, WM_MOVE, 0, MAKELPARAM(x, y));
  }
  if (old.Width() != rect.Width() || old.Height() != rect.Height()) {
    // A class that asked for it is redrawn whole when its size changes.
    if (repaint && (w->windowClass->style & (CS_HREDRAW | CS_VREDRAW))) Invalidate(w, nullptr, true);
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.Width(), rect.Height()));
  }
}

void SetWindowTitle(Window* w, std::u16string_view title) {
  w->title = title;
  if (host::Screen* screen = CurrentScreen(); screen && w == S().main) screen->SetTitle(w->title);
  if (!w->parent) {
    TitleChanged(w);
    TopLevelWindowsChanged();
  }
}

const std::vector<Window*>& TopLevelWindows() { return S().topLevel; }

namespace {

void AddWithChildren(Window* w, std::vector<Window*>* out) {
  out->push_back(w);
  for (Window* child : w->children) AddWithChildren(child, out);
}

}  // namespace

size_t WindowRecordCount() { return S().windows.Count(); }

std::vector<Window*> AllWindows() {
  std::vector<Window*> all;
  for (Window* w : S().topLevel)
    if (!w->destroyed) AddWithChildren(w, &all);
  return all;
}

Window* FindTopLevel(std::u16string_view className, std::u16string_view title) {
  for (Window* w : S().topLevel) {
    if (w->destroyed) continue;
    if (className.data() && !SameClassName(w->windowClass->name, className)) continue;
    if (title.data() && w->title != title) continue;
    return w;
  }
  return nullptr;
}

Window* MainWindow() { return S().main; }
Window* ActiveWindow() { return S().active; }
Window* FocusWindow() { return S().focus; }

// Brings a top-level window to the front and makes it the active one; the
// one it replaces hears WM_ACTIVATE with WA_INACTIVE first.
void Activate(Window* w) {
  State& s = S();
  if (!w || w->destroyed || w->parent || w->neverActive) return;
  RemoveFrom(s.topLevel, w);
  InsertTopLevel(w);
  if (s.active == w) return;
  Window* old = s.active;
  s.active = w;
  if (old && !old->destroyed)
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(w->handle));
  if (s.active != w) return;  // the old window's answer changed it
  Send(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), old ? reinterpret_cast<LPARAM>(old->handle) : 0);
  if (s.active == w && !(s.focus && IsInside(s.focus, w))) SetFocusInternal(w);
  ActiveWindowChanged();
}

Window* SetFocusInternal(Window* w) {
  State& s = S();
  Window* old = s.focus;
  if (old == w) return old;
  s.focus = w;
  if (old && !old->destroyed) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w ? w->handle : nullptr), 0);
  if (w && !w->destroyed && s.focus == w)
    Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->handle : nullptr), 0);
  return old;
}

Window* WindowAtPoint(int x, int y) {
  const auto& list = S().topLevel;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Window* w = *it;
    if (!IsShown(w) || !w->rect.Contains(x, y)) continue;
    // Descend to the topmost visible child under the point.
    for (bool descended = true; descended;) {
      descended = false;
      for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) {
        if (IsShown(*c) && (*c)->rect.Contains(x, y)) {
          w = *c;
          descended = true;
          break;
        }
      }
    }
    return w;
  }
  return nullptr;
}

}  // namespace user
