#include "bench/headless_bench.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"

namespace bench {

bool ReadCount(const char* text, long max, long* count) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end || value < 1 || value > max) return false;
  *count = value;
  return true;
}

user::Window* ShowMainWindow(testing_support::HeadlessPlatform& platform, const char* program) {
  if (!CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW)) {
    std::fprintf(stderr, "%s: the main window could not be made\n", program);
    return nullptr;
  }
  platform.PumpUntilIdle();
  user::Window* main = user::MainWindow();
  if (!main || platform.screen().PresentCount() == 0) {
    std::fprintf(stderr, "%s: the main window was not shown\n", program);
    return nullptr;
  }
  return main;
}

}  // namespace bench
