/*
 * Turns a benchmark's argument into a bounded count, pumps the main window to its first presented
 * frame, and brackets measured spans with a callgrind toggle that compiles away without its
 * header.
 */
#include "bench/headless_bench.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TARNEL_BENCH_CALLGRIND 1
#endif

#include "app/main_window.h"

namespace bench {

bool ReadCount(const char* text, long max, long* count) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // "20x" stops at the x and is refused, as is empty text; `count` then keeps its old value.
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

bool CanCountInstructions() {
#ifdef TARNEL_BENCH_CALLGRIND
  return true;
#else
  return false;
#endif
}

void CollectInstructions(bool on) {
  // Starting at false matches --collect-atstart=no; were collection already on, the first toggle
  // would stop it.
  static bool s_collecting = false;
  if (on == s_collecting) return;
  s_collecting = on;
#ifdef TARNEL_BENCH_CALLGRIND
  CALLGRIND_TOGGLE_COLLECT;
#endif
}

}  // namespace bench
