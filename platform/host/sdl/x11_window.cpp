#include "host/sdl/x11_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

void SetX11WindowClass(SDL_Window* window, const std::string& className) {
  SDL_SysWMinfo info;
  if (className.empty() || !X11Info(window, &info)) return;
  std::string name = className;  // Xlib takes writable strings
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

std::optional<X11Window> X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return std::nullopt;
  return X11Window{info.info.x11.display, ConnectionNumber(info.info.x11.display), info.info.x11.window};
}

void SyncX11(const X11Window& window) {
  if (window.display) XSync(static_cast<Display*>(window.display), False);
}

bool IsX11WindowDestroyed(const SDL_SysWMmsg& message, unsigned long id) {
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message.msg.x11.event;
  return event.type == DestroyNotify && event.xdestroywindow.window == id;
}

}  // namespace host
