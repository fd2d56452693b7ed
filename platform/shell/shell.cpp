#include "shell/shell.h"

#include "gdi/text_engine.h"
#include "shell/shell_windows.h"
#include "user/window_manager.h"

namespace shell {

namespace {

const user::WindowClass* g_titleBarClass = nullptr;  // registered at startup
const user::WindowClass* g_menuBarClass = nullptr;   // registered at startup
HWND g_titleBar = nullptr;                           // made at the first activation

void EnsureTitleBar() {
  if (g_titleBar && user::FromHandle(g_titleBar)) return;
  g_titleBar = user::CreateWindowInternal(0, g_titleBarClass, u"", WS_POPUP, 0, 0, user::ScreenWidth(),
                                          user::kTitleBarHeight, nullptr, nullptr, nullptr, nullptr);
  if (user::Window* bar = user::FromHandle(g_titleBar)) {
    bar->shellRole = user::ShellRole::TitleBar;
    bar->topmost = true;
    user::ShowWindowInternal(bar, SW_SHOWNA);
  }
}

}  // namespace

const char16_t kTitleBarClass[] = u"TarnelTitleBar";
const char16_t kMenuBarClass[] = u"TarnelMenuBar";

void RegisterShellClasses() {
  if (!g_titleBarClass) {
    user::WindowClass c;
    c.name = kTitleBarClass;
    c.proc = TitleBarProc;
    g_titleBarClass = user::RegisterWindowClass(c);
  }
  if (!g_menuBarClass) {
    user::WindowClass c;
    c.name = kMenuBarClass;
    c.proc = MenuBarProc;
    g_menuBarClass = user::RegisterWindowClass(c);
  }
}

void ForgetShellClasses() {
  g_titleBarClass = nullptr;
  g_menuBarClass = nullptr;
  g_titleBar = nullptr;
}

bool IsShellClass(const user::WindowClass* windowClass) {
  return windowClass && (windowClass == g_titleBarClass || windowClass == g_menuBarClass);
}

const user::WindowClass* MenuBarClass() { return g_menuBarClass; }

void OnActiveWindowChanged() {
  user::Window* active = user::ActiveWindow();
  if (active) EnsureTitleBar();
  // Only the active window's menu bar is shown.
  std::vector<user::Window*> bars;
  for (user::Window* w : user::TopLevelWindows())
    if (w->shellRole == user::ShellRole::MenuBar) bars.push_back(w);
  for (user::Window* bar : bars) {
    bool wanted = active && bar->owner == active;
    if (wanted != user::IsShown(bar)) user::ShowWindowInternal(bar, wanted ? SW_SHOWNA : SW_HIDE);
  }
  if (user::Window* title = user::FromHandle(g_titleBar)) user::Invalidate(title, nullptr, true);
}

void OnTitleChanged(const user::Window* window) {
  if (window != user::ActiveWindow()) return;
  if (user::Window* title = user::FromHandle(g_titleBar)) user::Invalidate(title, nullptr, true);
}

void PressSoftKey(int index) {
  user::Window* active = user::ActiveWindow();
  if (!active) return;
  for (user::Window* w : user::TopLevelWindows())
    if (w->shellRole == user::ShellRole::MenuBar && w->owner == active) {
      PressMenuBarButton(w, index);
      return;
    }
}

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
