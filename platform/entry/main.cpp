// The process start: reads the host's settings (and says at once when
// TARNEL_DOCUMENTS names no folder Save As can start in), undoes what the
// saves an earlier run left half done (kernel/interrupted_saves.h), hands
// the program's compiled resources to the kernel as the main module's,
// opens the screen it chooses (host/screen_choice.h) and runs the
// program's WinMain on it. Without a display, or without any font to draw
// the texts with, it ends before any window with one line on standard
// error and status 1; every path of the program itself ends with WinMain's
// answer.
#include <windows.h>

#include <cstdio>
#include <span>
#include <string>

#include "gdi/text_engine.h"
#include "host/activation_token.h"
#include "host/screen.h"
#include "host/screen_choice.h"
#include "host/sdl/sdl_screen.h"
#include "host/settings.h"
#include "kernel/files.h"
#include "kernel/interrupted_saves.h"
#include "kernel/module.h"
#include "kernel/paths.h"
#include "shell/shell.h"
#include "user/startup.h"

// The program's compiled resources, embedded in the binary at build time.
extern "C" const unsigned char tarnel_module_res[];
extern "C" const unsigned int tarnel_module_res_size;

int main() {
  kernel::IgnoreFileSizeSignal();  // before anything writes a file: the font cache, a save
  host::PrepareSdlScreen();
  host::Settings settings = host::ReadSettings(stderr);
  settings.activationToken = host::TakeActivationToken(stderr);
  kernel::ReportDocumentsSetting(stderr);
  // Before the program can save again: what a save killed on its way left.
  kernel::RecoverInterruptedSaves(stderr);
  int width = settings.landscape ? 320 : 240;
  int height = settings.landscape ? 240 : 320;
  // The font opens here when the cache names it, so that the process has
  // one thread while SDL starts (glibc's stdio locks on every character
  // once there are two); otherwise its lookup runs beside the display's
  // start. Both are needed before the first frame.
  gdi::TextEngine::Instance().StartLoading();
  kernel::SetMainModuleResources(std::span<const uint8_t>(tarnel_module_res, tarnel_module_res_size));
  host::RegisterScreen("sdl", &host::CreateSdlScreen);
  std::string error;
  std::unique_ptr<host::Screen> screen = host::ChooseScreen(settings.screen, &error);
  if (!screen) {
    std::fprintf(stderr, "tarnel: %s\n", error.c_str());
    gdi::TextEngine::Instance().FinishBackgroundLoad();
    return 1;
  }
  if (!screen->Open(width, height, settings, &error)) {
    std::fprintf(stderr, "tarnel: %s\n", error.empty() ? "cannot open a display" : error.c_str());
    gdi::TextEngine::Instance().FinishBackgroundLoad();
    return 1;
  }
  // Every text would be blank, the exit question's buttons included. Asked
  // after the display's start, which a font lookup runs beside.
  if (!gdi::TextEngine::Instance().Available()) {
    std::fprintf(stderr, "tarnel: no font was found: install the %s package\n",
                 gdi::TextEngine::kDefaultFontPackage);
    return 1;
  }
  user::Settings screenSettings;
  screenSettings.width = width;
  screenSettings.height = height;
  screenSettings.activationToken = settings.activationToken;
  shell::StartPlatform(screen.get(), screenSettings);
  WCHAR commandLine[1] = {0};  // the program takes no options
  int result = WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOW);
  shell::StopPlatform();
  gdi::TextEngine::Instance().FinishBackgroundLoad();
  return result;
}
