#include "shell/shell.h"

#include <aygshell.h>

#include <unordered_map>

#include "gdi/text_engine.h"
#include "shell/shell_windows.h"
#include "user/window_manager.h"

namespace shell {

namespace {

const user::WindowClass* g_titleBarClass = nullptr;   // registered at start
const user::WindowClass* g_menuBarClass = nullptr;    // registered at start
const user::WindowClass* g_popupMenuClass = nullptr;  // registered at start
HWND g_titleBar = nullptr;                            // made at the first activation
HWND g_blankBar = nullptr;                            // made when a window without a bar is first active
std::unordered_map<const user::Window*, DWORD> g_dialogFlags;  // what SHInitDialog asked per dialog

const user::WindowClass* RegisterShellClass(const char16_t* name, WNDPROC proc) {
  user::WindowClass c;
  c.name = name;
  c.proc = proc;
  return user::RegisterWindowClass(c);
}

gdi::Rect TitleBarArea() { return {0, 0, user::ScreenWidth(), user::kTitleBarHeight}; }

void EnsureTitleBar() {
  if (g_titleBar && user::FromHandle(g_titleBar)) return;
  gdi::Rect area = TitleBarArea();
  g_titleBar = user::CreateWindowInternal(0, g_titleBarClass, u"", WS_POPUP, area.left, area.top,
                                          area.Width(), area.Height(), nullptr, nullptr, nullptr, nullptr);
  if (user::Window* bar = user::FromHandle(g_titleBar)) {
    bar->neverActive = true;
    bar->topmost = true;
    user::ShowWindowInternal(bar, SW_SHOWNA);
  }
}

bool IsMenuBar(const user::Window* w) { return w->windowClass == g_menuBarClass && !w->destroyed; }

// The menu bar that stands for a window: the newest one it owns.
user::Window* MenuBarOfOwner(const user::Window* owner) {
  user::Window* found = nullptr;
  for (user::Window* w : user::TopLevelWindows())
    if (IsMenuBar(w) && w->owner == owner &&
        (!found || reinterpret_cast<uintptr_t>(w->handle) > reinterpret_cast<uintptr_t>(found->handle)))
      found = w;
  return found;
}

// The bar shown while the active window has none: no buttons, no owner.
user::Window* BlankBar() {
  if (user::Window* bar = user::FromHandle(g_blankBar)) return bar;
  gdi::Rect area = MenuBarArea();
  g_blankBar = user::CreateWindowInternal(0, g_menuBarClass, u"", WS_POPUP, area.left, area.top, area.Width(),
                                          area.Height(), nullptr, nullptr, nullptr, nullptr);
  user::Window* bar = user::FromHandle(g_blankBar);
  if (!bar) return nullptr;
  bar->neverActive = true;
  bar->topmost = true;
  bar->data = std::make_unique<MenuBarData>();
  return bar;
}

void SoftKeyHook(user::Window* window, int index) { PressSoftKey(window, index); }

void WindowDestroyedHook(user::Window* window) { g_dialogFlags.erase(window); }

// Where a full-screen dialog goes on the current screen.
gdi::Rect FullScreenArea(DWORD flags) {
  if (flags & SHIDIF_FULLSCREENNOMENUBAR) return user::DefaultWindowArea();
  return user::WorkArea();
}

}  // namespace

const char16_t kTitleBarClass[] = u"TarnelTitleBar";
const char16_t kMenuBarClass[] = u"TarnelMenuBar";

void StartPlatform(host::Screen* screen, const user::Settings& settings) {
  user::Startup(screen, settings);
  g_titleBarClass = RegisterShellClass(kTitleBarClass, TitleBarProc);
  g_menuBarClass = RegisterShellClass(kMenuBarClass, MenuBarProc);
  g_popupMenuClass = RegisterShellClass(kPopupMenuClass, PopupMenuProc);
  g_titleBar = nullptr;
  g_blankBar = nullptr;
  user::ShellHooks hooks;
  hooks.activeWindowChanged = &OnActiveWindowChanged;
  hooks.titleChanged = &OnTitleChanged;
  hooks.softKey = &SoftKeyHook;
  hooks.windowDestroyed = &WindowDestroyedHook;
  hooks.screenChanged = &LayoutBars;
  user::SetShellHooks(hooks);
}

void StopPlatform() {
  user::Shutdown();
  g_dialogFlags.clear();
  g_titleBarClass = nullptr;
  g_menuBarClass = nullptr;
  g_popupMenuClass = nullptr;
  g_titleBar = nullptr;
  g_blankBar = nullptr;
}

const user::WindowClass* MenuBarClass() { return g_menuBarClass; }
const user::WindowClass* PopupMenuClass() { return g_popupMenuClass; }

gdi::Rect MenuBarArea() {
  return {0, user::ScreenHeight() - user::kMenuBarHeight, user::ScreenWidth(), user::ScreenHeight()};
}

void LayoutBars() {
  if (user::Window* title = user::FromHandle(g_titleBar))
    user::MoveWindowInternal(title, TitleBarArea(), true);
  std::vector<user::Window*> bars;
  for (user::Window* w : user::TopLevelWindows())
    if (IsMenuBar(w)) bars.push_back(w);
  for (user::Window* bar : bars) user::MoveWindowInternal(bar, MenuBarArea(), true);
  // Full-screen dialogs follow the screen (and hear WM_SIZE).
  std::vector<std::pair<HWND, DWORD>> dialogs;
  for (const auto& [dialog, flags] : g_dialogFlags)
    if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR))
      dialogs.push_back({dialog->handle, flags});
  for (const auto& [handle, flags] : dialogs)
    if (user::Window* dialog = user::FromHandle(handle))
      user::MoveWindowInternal(dialog, FullScreenArea(flags), true);
}

DWORD DialogFlagsOf(const user::Window* dialog) {
  auto it = g_dialogFlags.find(dialog);
  return it == g_dialogFlags.end() ? 0 : it->second;
}

bool ActiveWindowWantsDoneButton() { return (DialogFlagsOf(user::ActiveWindow()) & SHIDIF_DONEBUTTON) != 0; }

void InitDialog(user::Window* dialog, DWORD flags) {
  g_dialogFlags[dialog] = flags;
  HWND handle = dialog->handle;
  if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR))
    user::MoveWindowInternal(dialog, FullScreenArea(flags), true);
  if (flags & SHIDIF_SIPDOWN) user::SetTextInput(false);
  if ((flags & SHIDIF_EMPTYMENU) && user::FromHandle(handle)) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = handle;
    info.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&info);
  }
  if (user::Window* title = user::FromHandle(g_titleBar)) user::Invalidate(title, nullptr, true);
}

void OnActiveWindowChanged() {
  user::Window* active = user::ActiveWindow();
  if (active) EnsureTitleBar();
  // Only the active window's menu bar is shown. A window without a bar of
  // its own (a message box) gets the blank bar, so that the last window's
  // soft keys do not linger on the screen.
  user::Window* wantedBar = active ? MenuBarOfOwner(active) : nullptr;
  if (active && !wantedBar) wantedBar = BlankBar();
  std::vector<user::Window*> bars;
  for (user::Window* w : user::TopLevelWindows())
    if (IsMenuBar(w)) bars.push_back(w);
  for (user::Window* bar : bars) {
    bool wanted = bar == wantedBar;
    if (wanted != user::IsShown(bar)) user::ShowWindowInternal(bar, wanted ? SW_SHOWNA : SW_HIDE);
  }
  if (user::Window* title = user::FromHandle(g_titleBar)) user::Invalidate(title, nullptr, true);
}

void OnTitleChanged(const user::Window* window) {
  if (window != user::ActiveWindow()) return;
  if (user::Window* title = user::FromHandle(g_titleBar)) user::Invalidate(title, nullptr, true);
}

void PressSoftKey(user::Window* window, int index) {
  window = user::TopLevelOf(window);
  if (user::Window* bar = window ? MenuBarOfOwner(window) : nullptr) PressMenuBarButton(bar, index);
}

user::Window* MenuBarOf(const user::Window* owner) { return MenuBarOfOwner(owner); }

HWND TitleBarWindow() { return g_titleBar; }

void FillBar(HDC dc, const RECT& area, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

void DrawBarText(HDC dc, int x, int height, const std::u16string& text, bool centred, const RECT& clip) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kBarText);
  SetTextAlign(dc, centred ? TA_CENTER : TA_LEFT);
  int top = (height - gdi::TextEngine::Instance().LineHeight()) / 2;
  ExtTextOutW(dc, x, top, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

}  // namespace shell
