// The SDL screen's module (sdl_screen.h), loaded when it is chosen, and
// what the process does for it before any thread starts.
#include <cstdlib>

#include "host/close_signals.h"
#include "host/screen_module.h"
#include "host/sdl/sdl_screen.h"

#ifndef TARNEL_APP_ID
#error "the build gives TARNEL_APP_ID, the installed desktop file's name"
#endif

namespace host {

void PrepareSdlScreen() {
  BlockCloseSignals();
  // SDL 2 takes the Wayland app id from the environment when its video
  // starts (not from a hint); a user's own setting stays.
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", TARNEL_APP_ID, 0);
}

std::unique_ptr<Screen> CreateSdlScreen() {
  return LoadScreenModule("tarnel-sdl.so", "TarnelCreateSdlScreen", "the SDL screen");
}

}  // namespace host
