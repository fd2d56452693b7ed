#include "shell/shell.h"

#include <aygshell.h>

#include <unordered_map>

#include "gdi/framebuffer.h"
#include "gdi/text_engine.h"
#include "host/screen.h"
#include "shell/shell_windows.h"
#include "user/desktop.h"
#include "user/input.h"
#include "user/painting.h"
#include "user/startup.h"
#include "user/window.h"
#include "user/window_events.h"

namespace shell {

namespace {

const user::WindowClass* g_titleBarClass = nullptr;   // registered at start
const user::WindowClass* g_menuBarClass = nullptr;    // registered at start
const user::WindowClass* g_popupMenuClass = nullptr;  // registered at start
HWND g_titleBar = nullptr;                            // made at the first activation
HWND g_blankBar = nullptr;                            // while a window without a bar is active
std::unordered_map<const user::Window*, DWORD> g_dialogFlags;  // what SHInitDialog asked per dialog

const user::WindowClass* RegisterShellClass(const char16_t* name, WNDPROC proc) {
  user::WindowClass c;
  c.name = name;
  c.proc = proc;
  return user::RegisterWindowClass(c);
}

void EnsureTitleBar() {
  if (g_titleBar && user::FromHandle(g_titleBar)) return;
  gdi::Rect area = user::AreaOf(user::ScreenArea::TitleBar);
  g_titleBar =
      user::CreateWindowInternal(WS_EX_TOPMOST | WS_EX_NOACTIVATE, g_titleBarClass, u"", WS_POPUP, area.left,
                                 area.top, area.Width(), area.Height(), nullptr, nullptr, nullptr, nullptr);
  if (user::Window* bar = user::FromHandle(g_titleBar)) {
    bar->keepsTo = user::ScreenArea::TitleBar;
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
  gdi::Rect area = user::AreaOf(user::ScreenArea::MenuBar);
  g_blankBar =
      user::CreateWindowInternal(WS_EX_TOPMOST | WS_EX_NOACTIVATE, g_menuBarClass, u"", WS_POPUP, area.left,
                                 area.top, area.Width(), area.Height(), nullptr, nullptr, nullptr, nullptr);
  user::Window* bar = user::FromHandle(g_blankBar);
  if (!bar) return nullptr;
  bar->keepsTo = user::ScreenArea::MenuBar;
  bar->data = std::make_unique<MenuBarData>();
  return bar;
}

void SoftKeyHook(user::Window* window, int index) { PressSoftKey(window, index); }

void WindowDestroyedHook(user::Window* window) { g_dialogFlags.erase(window); }

}  // namespace

const char16_t kTitleBarClass[] = u"TarnelTitleBar";
const char16_t kMenuBarClass[] = u"TarnelMenuBar";

void StartPlatform(host::Screen* screen, const user::Settings& settings) {
  user::Startup(screen, settings);
  // Around the device screen, a window of another size shows the bar's
  // colour, as a frame of the device.
  if (screen) screen->SetMarginColor(gdi::PixelFromColorRef(kMenuBarColor));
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
  // A popup's place was the old screen's: it closes when the screen turns
  // (the turn itself repaints every window, the bars too).
  hooks.screenChanged = &CloseOpenPopupMenu;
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

DWORD DialogFlagsOf(const user::Window* dialog) {
  auto it = g_dialogFlags.find(dialog);
  return it == g_dialogFlags.end() ? 0 : it->second;
}

bool ActiveWindowWantsDoneButton() { return (DialogFlagsOf(user::ActiveWindow()) & SHIDIF_DONEBUTTON) != 0; }

void InitDialog(user::Window* dialog, DWORD flags) {
  g_dialogFlags[dialog] = flags;
  HWND handle = dialog->handle;
  // A full-screen dialog keeps to its part of the screen when that turns.
  if (flags & SHIDIF_FULLSCREENNOMENUBAR)
    dialog->keepsTo = user::ScreenArea::BelowTitleBar;
  else if (flags & SHIDIF_SIZEDLGFULLSCREEN)
    dialog->keepsTo = user::ScreenArea::BetweenBars;
  if (dialog->keepsTo != user::ScreenArea::None)
    user::MoveWindowInternal(dialog, user::AreaOf(dialog->keepsTo), true);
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
  // The blank bar lasts only while it is shown, so that a program at rest
  // holds the windows it held before its first message box.
  if (user::Window* blank = user::FromHandle(g_blankBar); blank && blank != wantedBar) {
    g_blankBar = nullptr;
    user::DestroyWindowInternal(blank);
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

void DrawBarText(HDC dc, int x, int height, const std::u16string& text, bool centred, const RECT& clip) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kBarText);
  SetTextAlign(dc, centred ? TA_CENTER : TA_LEFT);
  int top = (height - gdi::TextEngine::Instance().LineHeight()) / 2;
  ExtTextOutW(dc, x, top, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

}  // namespace shell
