/*
 * Reaches the X window beneath an SDL window and talks to it through Xlib on SDL's own display
 * connection. X11WindowOf copies the display, connection number and id out of SDL; syncing and
 * resizing then work from that copy alone, and do nothing while its display is null.
 */
#include "host/sdl/x11_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  // SDL reads this version to know the struct's layout, so it must be set before the call.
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
  // Returns once the server has handled every earlier request, so their errors have reached the
  // handler; False keeps queued events.
  if (window.display) XSync(static_cast<Display*>(window.display), False);
}

void RequestX11WindowSize(const X11Window& window, int width, int height, int minWidth, int minHeight) {
  if (!window.display || width <= 0 || height <= 0) return;
  auto* display = static_cast<Display*>(window.display);
  // The least size first, so that a window manager that honours it lets
  // the window be as small as the turned screen.
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    long supplied = 0;
    // Setting the hints replaces the whole property, so the present ones are read first and kept.
    if (!XGetWMNormalHints(display, window.id, hints, &supplied)) hints->flags = 0;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->flags |= PMinSize;
    XSetWMNormalHints(display, window.id, hints);
    XFree(hints);
  }
  XResizeWindow(display, window.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

bool IsX11WindowDestroyed(const SDL_SysWMmsg& message, unsigned long id) {
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message.msg.x11.event;
  // Checks the type first, as the event is a union.
  return event.type == DestroyNotify && event.xdestroywindow.window == id;
}

}  // namespace host
