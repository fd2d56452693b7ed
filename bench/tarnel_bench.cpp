// The benchmark runner. Prints each figure on a line of its own beside its
// goal:
//   - the start: Tarnel from its start to its first presented frame and its
//     exit, beside a bare SDL program with the same window, each run many
//     times alternately in a fresh home; the median wall times and their ratio;
//   - the peak resident memory of both in those runs, and the difference;
//   - the instructions of one paint of the grid with a warm glyph cache,
//     counted by callgrind in paint_bench.
//
//   tarnel_bench BUILD_DIR [RUNS]    RUNS runs of each program, 20 by default
//
// It needs a display (Xvfb will do) and valgrind. A figure that misses its
// goal is reported, not failed: the status is 1 only when a figure could
// not be measured at all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measured_run.h"

namespace {

const int kDefaultRuns = 20;
const int kMaxRuns = 1000;
const char* kScale = "2";
const long kPaints = 100;  // repaints counted by callgrind

const double kStartRatioGoal = 1.5;         // at most
const double kMemoryDifferenceGoal = 8.0;   // MiB, at most
const double kPaintInstructionsGoal = 1e6;  // under

const char* Verdict(bool met) { return met ? "met" : "missed"; }

double MiB(double kib) { return kib / 1024.0; }

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Tarnel with one frame and the bare SDL program at the same scale, a
// warm-up run of each and then `runs` runs of each in turn.
bool MeasureStart(const std::string& buildDir, int runs) {
  std::string tarnel = buildDir + "/app/tarnel";
  std::string bare = buildDir + "/bench/bare_sdl";
  for (const std::string& path : {tarnel, bare}) {
    if (!IsExecutable(path)) {
      std::printf("start not measured: %s is missing\n", path.c_str());
      return false;
    }
  }
  bench::RunOptions tarnelOptions;
  tarnelOptions.freshHome = true;
  tarnelOptions.environment = {{"TARNEL_SCALE", kScale},
                               {"TARNEL_QUIT_AFTER_FRAMES", "1"},
                               {"TARNEL_ORIENTATION", ""},
                               {"TARNEL_DOCUMENTS", ""}};
  bench::RunOptions bareOptions;
  bareOptions.freshHome = true;
  bareOptions.environment = {{"TARNEL_SCALE", kScale}};

  std::vector<double> tarnelTimes, bareTimes, tarnelMemory, bareMemory;
  for (int run = -1; run < runs; ++run) {  // run -1 warms both up
    std::string error;
    auto t = bench::RunMeasured({tarnel}, tarnelOptions, &error);
    auto b = t ? bench::RunMeasured({bare}, bareOptions, &error) : std::nullopt;
    if (!t || !b) {
      std::printf("start not measured: %s\n", error.c_str());
      return false;
    }
    if (run < 0) continue;
    tarnelTimes.push_back(t->wallMilliseconds);
    bareTimes.push_back(b->wallMilliseconds);
    tarnelMemory.push_back(static_cast<double>(t->peakResidentKiB));
    bareMemory.push_back(static_cast<double>(b->peakResidentKiB));
  }

  double tarnelTime = bench::Median(tarnelTimes);
  double bareTime = bench::Median(bareTimes);
  double ratio = tarnelTime / bareTime;
  std::printf("start tarnel %.1f ms, bare SDL %.1f ms (medians of %d runs each, scale %s)\n", tarnelTime,
              bareTime, runs, kScale);
  std::printf("start ratio %.2f (goal <= %.1f, %s)\n", ratio, kStartRatioGoal,
              Verdict(ratio <= kStartRatioGoal));

  double tarnelPeak = MiB(bench::Median(tarnelMemory));
  double barePeak = MiB(bench::Median(bareMemory));
  double difference = tarnelPeak - barePeak;
  std::printf("peak memory tarnel %.1f MiB, bare SDL %.1f MiB (medians)\n", tarnelPeak, barePeak);
  std::printf("peak memory difference %.1f MiB (goal <= %.0f, %s)\n", difference, kMemoryDifferenceGoal,
              Verdict(difference <= kMemoryDifferenceGoal));
  return true;
}

// The instructions that callgrind counted: the "totals:" line of its
// output file, or the older "summary:" line. 0 when there is neither.
unsigned long long CountedInstructions(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  unsigned long long summary = 0;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
    if (line.rfind("summary:", 0) == 0) summary = std::strtoull(line.c_str() + 8, nullptr, 10);
  }
  return summary;
}

// paint_bench under callgrind, collecting only inside MeasuredPaints. The
// profile stays in the build folder for callgrind_annotate.
bool MeasurePaint(const std::string& buildDir) {
  std::string paintBench = buildDir + "/bench/paint_bench";
  if (!IsExecutable(paintBench)) {
    std::printf("paint not measured: %s is missing\n", paintBench.c_str());
    return false;
  }
  std::string profile = buildDir + "/bench/paint.callgrind";
  std::string log = buildDir + "/bench/paint.valgrind.log";
  std::remove(profile.c_str());

  bench::RunOptions options;
  options.outputFile = log;
  options.timeoutSeconds = 600;
  std::string error;
  auto run = bench::RunMeasured({"valgrind", "--tool=callgrind", "--toggle-collect=*MeasuredPaints*",
                                 "--callgrind-out-file=" + profile, paintBench, std::to_string(kPaints)},
                                options, &error);
  if (!run) {
    std::printf("paint not measured: %s (see %s)\n", error.c_str(), log.c_str());
    return false;
  }
  unsigned long long total = CountedInstructions(profile);
  if (total == 0) {
    std::printf("paint not measured: callgrind counted nothing inside MeasuredPaints (see %s)\n",
                profile.c_str());
    return false;
  }
  double perPaint = static_cast<double>(total) / static_cast<double>(kPaints);
  std::printf("paint instructions %.0f per paint (goal < %.0f, %s)\n", perPaint, kPaintInstructionsGoal,
              Verdict(perPaint < kPaintInstructionsGoal));
  std::printf("paint profile %s (mean of %ld paints; callgrind_annotate shows the costliest functions)\n",
              profile.c_str(), kPaints);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  if (argc == 3) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    runs = (end != argv[2] && !*end && value >= 1 && value <= kMaxRuns) ? static_cast<int>(value) : 0;
  }
  if (argc < 2 || argc > 3 || runs == 0) {
    std::fprintf(stderr, "usage: tarnel_bench BUILD_DIR [RUNS], RUNS from 1 to %d\n", kMaxRuns);
    return 1;
  }
  std::string buildDir = argv[1];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is known

  bool started = MeasureStart(buildDir, runs);
  bool painted = MeasurePaint(buildDir);
  return started && painted ? 0 : 1;
}
