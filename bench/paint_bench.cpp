// The cost of one paint of the grid: the real main window on the headless
// screen, first shown and painted (which looks the font up and fills the
// glyph cache), then repainted whole K times in MeasuredPaints. Run under
// `valgrind --tool=callgrind --toggle-collect='*MeasuredPaints*'` only those
// repaints are counted. Prints the wall time per repaint, which means
// something only outside valgrind.
//
//   paint_bench [K]    K repaints, 100 by default
//
// Status 0 when the paints ran, 1 when the window could not be made or
// shown.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "bench/headless_bench.h"
#include "tests/support/headless_platform.h"
#include "user/window.h"

namespace {

const long kDefaultPaints = 100;
const long kMaxPaints = 1000000;

// Kept out of line so that callgrind can collect inside it alone. Each
// round invalidates the whole client area without erasing, as every change
// of the grid does, and UpdateWindow sends the WM_PAINT at once.
[[gnu::noinline]] void MeasuredPaints(HWND window, long paints) {
  for (long i = 0; i < paints; ++i) {
    InvalidateRect(window, NULL, FALSE);
    UpdateWindow(window);
  }
}

}  // namespace

int main(int argc, char** argv) {
  long paints = kDefaultPaints;
  if (argc > 2 || (argc == 2 && !bench::ReadCount(argv[1], kMaxPaints, &paints))) {
    std::fprintf(stderr, "usage: paint_bench [K], K repaints from 1 to %ld\n", kMaxPaints);
    return 1;
  }

  testing_support::UseProgramResources();
  testing_support::HeadlessPlatform platform;
  user::Window* main = bench::ShowMainWindow(platform, "paint_bench");
  if (!main) return 1;

  auto start = std::chrono::steady_clock::now();
  MeasuredPaints(main->handle, paints);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  if (!main->update.Empty()) {
    std::fprintf(stderr, "paint_bench: the repaints left the window invalid\n");
    return 1;
  }
  std::printf("paint_bench: %ld repaints, %.1f us each\n", paints,
              spent.count() / static_cast<double>(paints));
  return 0;
}
