#include "shell/shell.h"

#include "gdi/text_engine.h"
#include "shell/shell_windows.h"
#include "user/window_manager.h"

namespace shell {

namespace {

const user::WindowClass* g_titleBarClass = nullptr;  // registered at start
const user::WindowClass* g_menuBarClass = nullptr;   // registered at start
HWND g_titleBar = nullptr;                           // made at the first activation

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
  g_titleBar = user::CreateWindowInternal(0, g_titleBarClass, u"", WS_POPUP, area.left, area.top, area.Width(),
                                          area.Height(), nullptr, nullptr, nullptr, nullptr);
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
    if (IsMenuBar(w) && w->owner == owner && (!found || reinterpret_cast<uintptr_t>(w->handle) > reinterpret_cast<uintptr_t>(found->handle))) found = w;
  return found;
}

void SoftKeyHook(user::Window* window, int index) { PressSoftKey(window, index); }

}  // namespace

const char16_t kTitleBarClass[] = u"TarnelTitleBar";
const char16_t kMenuBarClass[] = u"TarnelMenuBar";

void StartPlatform(host::Screen* screen, const user::Settings& settings) {
  user::Startup(screen, settings);
  g_titleBarClass = RegisterShellClass(kTitleBarClass, TitleBarProc);
  g_menuBarClass = RegisterShellClass(kMenuBarClass, MenuBarProc);
  g_titleBar = nullptr;
  user::ShellHooks hooks;
  hooks.activeWindowChanged = &OnActiveWindowChanged;
  hooks.titleChanged = &OnTitleChanged;
  hooks.softKey = &SoftKeyHook;
  hooks.screenChanged = &LayoutBars;
  user::SetShellHooks(hooks);
}

void StopPlatform() {
  user::Shutdown();
  g_titleBarClass = nullptr;
  g_menuBarClass = nullptr;
  g_titleBar = nullptr;
}

const user::WindowClass* MenuBarClass() { return g_menuBarClass; }

gdi::Rect MenuBarArea() {
  return {0, user::ScreenHeight() - user::kMenuBarHeight, user::ScreenWidth(), user::ScreenHeight()};
}

void LayoutBars() {
  if (user::Window* title = user::FromHandle(g_titleBar)) user::MoveWindowInternal(title, TitleBarArea(), true);
  std::vector<user::Window*> bars;
  for (user::Window* w : user::TopLevelWindows())
    if (IsMenuBar(w)) bars.push_back(w);
  for (user::Window* bar : bars) user::MoveWindowInternal(bar, MenuBarArea(), true);
}

void OnActiveWindowChanged() {
  user::Window* active = user::ActiveWindow();
  if (active) EnsureTitleBar();
  // Only the active window's menu bar is shown.
  user::Window* wantedBar = active ? MenuBarOfOwner(active) : nullptr;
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
  while (window && window->parent) window = window->parent;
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
