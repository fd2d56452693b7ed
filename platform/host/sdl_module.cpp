// The SDL screen's module (sdl_screen.h), loaded when it is chosen, and
// what the process does for it before any thread starts.
#include "host/close_signals.h"
#include "host/screen_module.h"
#include "host/sdl/sdl_screen.h"

namespace host {

void PrepareSdlScreen() { BlockCloseSignals(); }

std::unique_ptr<Screen> CreateSdlScreen() {
  return LoadScreenModule("tarnel-sdl.so", "TarnelCreateSdlScreen", "the SDL screen");
}

}  // namespace host
