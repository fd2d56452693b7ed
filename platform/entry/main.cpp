// The process start: reads the host's settings, opens the screen and runs
// the program's WinMain on it. Without a display it ends at once with one
// line on standard error and status 1; every path of the program itself
// ends with WinMain's answer.
#include <windows.h>

#include <cstdio>
#include <string>

#include "gdi/text_engine.h"
#include "host/screen.h"
#include "host/settings.h"
#include "user/window_manager.h"

int main() {
  host::Settings settings = host::ReadSettings(stderr);
  int width = settings.landscape ? 320 : 240;
  int height = settings.landscape ? 240 : 320;
  // The font lookup runs beside the display's start; both are needed
  // before the first frame.
  gdi::TextEngine::Instance().LoadInBackground();
  std::unique_ptr<host::Screen> screen = host::CreateScreen("sdl");
  std::string error;
  if (!screen || !screen->Open(width, height, &error)) {
    std::fprintf(stderr, "tarnel: %s\n", error.empty() ? "cannot open a display" : error.c_str());
    gdi::TextEngine::Instance().FinishBackgroundLoad();
    return 1;
  }
  user::Settings screenSettings;
  screenSettings.width = width;
  screenSettings.height = height;
  screenSettings.quitAfterFrames = settings.quitAfterFrames;
  user::Startup(screen.get(), screenSettings);
  WCHAR commandLine[1] = {0};  // the program takes no options
  int result = WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOW);
  user::Shutdown();
  gdi::TextEngine::Instance().FinishBackgroundLoad();
  return result;
}
