#include "host/sdl/x11_window_class.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace host {

void SetX11WindowClass(SDL_Window* window, const std::string& className) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (className.empty() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // Xlib is in the process already, linked to SDL or loaded by it; the call
  // is taken from that copy, so the host adds no library of its own.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using SetClassHint = int (*)(Display*, Window, XClassHint*);
  if (auto setClassHint = reinterpret_cast<SetClassHint>(dlsym(xlib, "XSetClassHint"))) {
    std::string name = className;  // Xlib takes writable strings
    XClassHint hint{name.data(), name.data()};
    setClassHint(info.info.x11.display, info.info.x11.window, &hint);
  }
  dlclose(xlib);
}

}  // namespace host
