// The benchmark runner: measures every figure beside a floor measured in
// the same run and prints one table of them, a row per figure with
// Tarnel's value, the floor's, their ratio or difference, the goal and
// whether it was met. The figures and their floors:
//   - the start on X11: instructions of the whole run under callgrind, the
//     median wall time and the peak memory, beside the bare SDL program;
//     the start on Wayland on Tarnel's own screen, beside the X11 start
//     and a bare wl_shm client (start_figures.cpp);
//   - one repaint of the grid beside a scalar painter drawing the same
//     picture, and the keypad's opening, closing and memory
//     (program_figures.cpp);
//   - Save As of a full card beside a bare write of the same bytes
//     (program_figures.cpp);
//   - a stored score with its journal write beside the same store without
//     it, and the start with a journal to bring back beside the start
//     without one (journal_figures.cpp);
//   - the idle program's CPU time and wakeups beside bare SDL waiting for
//     events (idle_figures.cpp);
//   - the monkey's million events, when it is built (monkey_figures.cpp).
//
//   tarnel_bench BUILD_DIR [RUNS]    RUNS runs of each program for the start, 20 by default
//
// It needs a display (Xvfb will do), valgrind and strace, and weston for
// the Wayland rows, which are skipped without it. A figure that misses its
// goal is reported, not failed: the status is 1 only when a figure could
// not be measured at all.
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>

#include "bench/figures.h"

namespace {

const int kMaxRuns = 1000;

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  if (argc == 3) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    runs = (end != argv[2] && !*end && value >= 1 && value <= kMaxRuns) ? static_cast<int>(value) : 0;
  }
  if (argc < 2 || argc > 3 || runs == 0) {
    std::fprintf(stderr, "usage: tarnel_bench BUILD_DIR [RUNS], RUNS from 1 to %d\n", kMaxRuns);
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row shows as soon as it is known
  bench::Bench bench{argv[1], runs};
  bench::Table table;
  auto start = std::chrono::steady_clock::now();

  bool measured = bench::MeasureStart(bench, table);
  std::optional<double> screenFloor;
  measured = bench::MeasurePaintAndKeypad(bench, table, &screenFloor) && measured;
  measured = bench::MeasureSaveAs(bench, table, screenFloor) && measured;
  measured = bench::MeasureJournal(bench, table) && measured;
  measured = bench::MeasureIdle(bench, table) && measured;
  measured = bench::MeasureMonkey(bench, table) && measured;

  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("\n");
  table.Print(stdout);
  std::printf("(%d runs of each for the start; the bench took %.0f s; profiles and logs in %s/bench)\n", runs,
              spent.count(), bench.buildDir.c_str());
  return measured ? 0 : 1;
}
