// The benchmark runner. Prints each figure on a line of its own beside its
// goal:
//   - the start: Tarnel from its start to its first presented frame and its
//     exit, beside a bare SDL program with the same window, each run many
//     times alternately in a fresh home; the median wall times and their ratio.
//     Tarnel's runs share one home, whose font cache the warm-up run fills,
//     so they measure the start that finds its font without fontconfig;
//   - the peak resident memory of both in those runs, and the difference;
//   - the same start on Wayland, where the host presents through a
//     renderer: under a Weston of the runner's own (its X11 backend in the
//     runner's display, full screen windows on a 720 x 1440 panel at scale
//     2, as a phone's compositor), beside the bare SDL program presenting
//     the same way;
//   - the instructions of one paint of the grid with a warm glyph cache,
//     counted by callgrind in paint_bench;
//   - the keypad, in keypad_bench with a warm glyph cache: the instructions
//     from the Enter key to the keypad's first presented frame, and from its
//     OK key to the presented frame of the repainted grid, each counted by
//     callgrind; the resident memory after the first opening and closing
//     against after the thousandth, with the counts of live windows, GDI
//     objects and device contexts beside it.
//
//   tarnel_bench BUILD_DIR [RUNS]    RUNS runs of each program, 20 by default
//
// It needs a display (Xvfb will do), valgrind and weston. A figure that misses its
// goal is reported, not failed: the status is 1 only when a figure could
// not be measured at all.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/measured_run.h"

extern char** environ;

namespace {

const int kDefaultRuns = 20;
const int kMaxRuns = 1000;
const char* kScale = "2";
const long kPaints = 100;  // repaints counted by callgrind

const long kKeypadSpans = 20;       // openings, and closings, counted by callgrind
const long kKeypadOpenings = 1000;  // openings and closings for the memory

const double kStartRatioGoal = 1.2;            // at most
const double kMemoryDifferenceGoal = 2.0;      // MiB, at most
const double kPaintInstructionsGoal = 480000;  // under: a scalar floor drawing the same grid

const double kKeypadOpenInstructionsGoal = 1e6;   // under, Enter to the keypad's first frame
const double kKeypadCloseInstructionsGoal = 1e6;  // under, OK to the repainted grid's frame
const long kKeypadMemoryGrowthGoal = 64;          // KiB, at most, either way

const char* Verdict(bool met) { return met ? "met" : "missed"; }

double MiB(double kib) { return kib / 1024.0; }

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A home of Tarnel's own in the build's bench folder, emptied here and then
// kept across its runs as a user's is: the warm-up run's lookup fills its
// font cache for the runs after it. (The cache holds for one HOME, whose
// fontconfig files it stamps, so a fresh home each run would miss it.)
std::map<std::string, std::string> KeptHome(const std::string& buildDir, const std::string& name) {
  std::error_code ignored;
  const std::string folder = std::filesystem::absolute(buildDir + "/bench/" + name, ignored).string();
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder + "/home", ignored);
  std::filesystem::create_directories(folder + "/runtime", ignored);
  std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all, ignored);
  std::map<std::string, std::string> environment = {{"HOME", folder + "/home"},
                                                    {"XDG_RUNTIME_DIR", folder + "/runtime"}};
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    environment[variable] = "";
  return environment;
}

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
  tarnelOptions.environment = KeptHome(buildDir, "start-home");
  tarnelOptions.environment.insert({{"TARNEL_SCALE", kScale},
                                    {"TARNEL_QUIT_AFTER_FRAMES", "1"},
                                    {"TARNEL_ORIENTATION", ""},
                                    {"TARNEL_DOCUMENTS", ""}});
  const std::string fontCache = tarnelOptions.environment["HOME"] + "/.cache/tarnel/font-cache";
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
    if (run < 0) {
      if (!std::filesystem::exists(fontCache))
        std::printf(
            "start font cache not written by the warm-up run: the figures include fontconfig's lookup\n");
      continue;
    }
    tarnelTimes.push_back(t->wallMilliseconds);
    bareTimes.push_back(b->wallMilliseconds);
    tarnelMemory.push_back(static_cast<double>(t->peakResidentKiB));
    bareMemory.push_back(static_cast<double>(b->peakResidentKiB));
  }

  double tarnelTime = bench::Median(tarnelTimes);
  double bareTime = bench::Median(bareTimes);
  double ratio = tarnelTime / bareTime;
  std::printf("start tarnel %.1f ms, bare SDL %.1f ms (medians of %d runs each, scale %s, font cache warm)\n",
              tarnelTime, bareTime, runs, kScale);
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

// A Weston of the runner's own on its X11 backend, in the runner's X
// display; ended with the object.
class Compositor {
 public:
  // Nothing, with the reason in `error`, when Weston does not come up.
  static std::unique_ptr<Compositor> Start(const std::string& log, std::string* error) {
    if (!std::getenv("DISPLAY")) {
      *error = "Weston's X11 backend needs DISPLAY";
      return nullptr;
    }
    auto compositor = std::unique_ptr<Compositor>(new Compositor());
    char folder[] = "/tmp/tarnel-bench-weston-XXXXXX";
    if (!mkdtemp(folder)) {
      *error = "cannot make a folder for Weston";
      return nullptr;
    }
    compositor->folder_ = folder;
    compositor->socket_ = compositor->folder_ + "/tarnel-bench";
    std::vector<std::string> arguments = {"weston",
                                          "--backend=x11-backend.so",
                                          "--shell=kiosk-shell.so",
                                          "--socket=tarnel-bench",
                                          "--width=360",
                                          "--height=720",
                                          "--scale=2",
                                          "--idle-time=0",
                                          "--no-config",
                                          "--log=" + log};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) environment.emplace_back(*entry);
    environment.push_back("XDG_RUNTIME_DIR=" + compositor->folder_);
    std::vector<char*> args, envp;
    for (std::string& a : arguments) args.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&compositor->pid_, "weston", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      compositor->pid_ = -1;
      *error = std::string("cannot start weston: ") + std::strerror(spawned);
      return nullptr;
    }
    for (int waited = 0; waited < 10000; waited += 10) {
      struct stat info;
      if (lstat(compositor->socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return compositor;
      if (waitpid(compositor->pid_, nullptr, WNOHANG) == compositor->pid_) {
        compositor->pid_ = -1;
        *error = "weston ended at its start (see " + log + ")";
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "weston made no socket within 10 s";
    return nullptr;
  }

  ~Compositor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
      std::remove(socket_.c_str());
      std::remove((socket_ + ".lock").c_str());
      rmdir(folder_.c_str());
    }
  }

  const std::string& socket() const { return socket_; }

 private:
  Compositor() = default;
  pid_t pid_ = -1;
  std::string folder_;
  std::string socket_;
};

// Tarnel with one frame beside the bare SDL program through a renderer, on
// a Wayland display only, as MeasureStart does on X11.
bool MeasureWaylandStart(const std::string& buildDir, int runs) {
  std::string tarnel = buildDir + "/app/tarnel";
  std::string bare = buildDir + "/bench/bare_sdl";
  std::string error;
  std::unique_ptr<Compositor> weston = Compositor::Start(buildDir + "/bench/weston.log", &error);
  if (!weston) {
    std::printf("wayland start not measured: %s\n", error.c_str());
    return false;
  }
  // The kiosk shell makes every window full screen, so the scale asked for
  // only sizes the first request; 1 fits the 360 x 720 logical output
  // without the line about a scale that does not.
  std::map<std::string, std::string> session = {
      {"WAYLAND_DISPLAY", weston->socket()}, {"DISPLAY", ""}, {"TARNEL_SCALE", "1"}};
  bench::RunOptions tarnelOptions;
  tarnelOptions.environment = session;
  tarnelOptions.environment.merge(KeptHome(buildDir, "wayland-start-home"));
  tarnelOptions.environment.insert(
      {{"TARNEL_QUIT_AFTER_FRAMES", "1"}, {"TARNEL_ORIENTATION", ""}, {"TARNEL_DOCUMENTS", ""}});
  bench::RunOptions bareOptions;
  bareOptions.freshHome = true;
  bareOptions.environment = session;

  std::vector<double> tarnelTimes, bareTimes, tarnelMemory, bareMemory;
  for (int run = -1; run < runs; ++run) {  // run -1 warms both up
    auto t = bench::RunMeasured({tarnel}, tarnelOptions, &error);
    auto b = t ? bench::RunMeasured({bare, "renderer"}, bareOptions, &error) : std::nullopt;
    if (!t || !b) {
      std::printf("wayland start not measured: %s\n", error.c_str());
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
  std::printf(
      "wayland start tarnel %.1f ms, bare SDL through a renderer %.1f ms (medians of %d runs each, "
      "font cache warm, full screen on a 720 x 1440 panel at scale 2)\n",
      tarnelTime, bareTime, runs);
  std::printf("wayland start ratio %.2f (goal <= %.1f, %s)\n", ratio, kStartRatioGoal,
              Verdict(ratio <= kStartRatioGoal));
  double difference = MiB(bench::Median(tarnelMemory)) - MiB(bench::Median(bareMemory));
  std::printf("wayland peak memory tarnel %.1f MiB, bare SDL %.1f MiB (medians), difference %.1f MiB\n",
              MiB(bench::Median(tarnelMemory)), MiB(bench::Median(bareMemory)), difference);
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

// The instructions counted inside the calls of the functions whose name
// holds `name`, callees included: the cost lines after their calls in the
// profile. Names are given once with their number, "(12) name", and later
// by the number alone.
unsigned long long InstructionsInCallsOf(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  std::map<std::string, bool> matches;  // function number -> whether its name holds `name`
  bool callee = false;                  // the last cfn= names a matching function
  bool costNext = false;                // the line after its calls= line
  unsigned long long total = 0;
  while (std::getline(in, line)) {
    if (costNext) {
      costNext = false;
      size_t space = line.rfind(' ');
      if (space != std::string::npos) total += std::strtoull(line.c_str() + space + 1, nullptr, 10);
      continue;
    }
    bool isCallee = line.rfind("cfn=", 0) == 0;
    if (isCallee || line.rfind("fn=", 0) == 0) {
      std::string rest = line.substr(isCallee ? 4 : 3);
      std::string number = rest.substr(0, rest.find(' '));
      if (rest.size() > number.size()) matches[number] = rest.find(name) != std::string::npos;
      if (isCallee) callee = matches[number];
      continue;
    }
    if (line.rfind("calls=", 0) == 0) costNext = callee;
  }
  return total;
}

// `program` with `arguments` under callgrind with `options`; the profile
// stays in the build folder for callgrind_annotate. The instructions it
// counted, or nothing when `figure` could not be measured (said why).
std::optional<unsigned long long> CountInstructions(const std::string& figure, const std::string& program,
                                                    const std::vector<std::string>& options,
                                                    const std::vector<std::string>& arguments,
                                                    const std::string& profile, const std::string& log) {
  if (!IsExecutable(program)) {
    std::printf("%s not measured: %s is missing\n", figure.c_str(), program.c_str());
    return std::nullopt;
  }
  std::remove(profile.c_str());
  std::vector<std::string> argv = {"valgrind", "--tool=callgrind"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--callgrind-out-file=" + profile);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  bench::RunOptions runOptions;
  runOptions.outputFile = log;
  runOptions.timeoutSeconds = 600;
  std::string error;
  if (!bench::RunMeasured(argv, runOptions, &error)) {
    std::printf("%s not measured: %s (see %s)\n", figure.c_str(), error.c_str(), log.c_str());
    return std::nullopt;
  }
  unsigned long long total = CountedInstructions(profile);
  if (total == 0) {
    std::printf("%s not measured: callgrind counted nothing (see %s)\n", figure.c_str(), profile.c_str());
    return std::nullopt;
  }
  return total;
}

// paint_bench under callgrind, collecting only inside MeasuredPaints.
bool MeasurePaint(const std::string& buildDir) {
  std::string profile = buildDir + "/bench/paint.callgrind";
  auto total =
      CountInstructions("paint", buildDir + "/bench/paint_bench", {"--toggle-collect=*MeasuredPaints*"},
                        {std::to_string(kPaints)}, profile, buildDir + "/bench/paint.valgrind.log");
  if (!total) return false;
  double perPaint = static_cast<double>(*total) / static_cast<double>(kPaints);
  std::printf("paint instructions %.0f per paint (goal < %.0f, %s)\n", perPaint, kPaintInstructionsGoal,
              Verdict(perPaint < kPaintInstructionsGoal));
  std::printf("paint profile %s (mean of %ld paints; callgrind_annotate shows the costliest functions)\n",
              profile.c_str(), kPaints);
  return true;
}

// One span of the keypad, `open` or `close`, counted by callgrind over
// kKeypadSpans of them: keypad_bench turns collection on for the span alone.
bool MeasureKeypadSpan(const std::string& buildDir, const std::string& span, const char* from, double goal) {
  std::string profile = buildDir + "/bench/keypad-" + span + ".callgrind";
  auto total = CountInstructions("keypad " + span, buildDir + "/bench/keypad_bench", {"--collect-atstart=no"},
                                 {span, std::to_string(kKeypadSpans)}, profile,
                                 buildDir + "/bench/keypad-" + span + ".valgrind.log");
  if (!total) return false;
  double perSpan = static_cast<double>(*total) / static_cast<double>(kKeypadSpans);
  double copying = static_cast<double>(InstructionsInCallsOf(profile, "HeadlessScreen::Present")) /
                   static_cast<double>(kKeypadSpans);
  std::printf("keypad %s instructions %.0f %s (goal < %.0f, %s)\n", span.c_str(), perSpan, from, goal,
              Verdict(perSpan < goal));
  std::printf("keypad %s instructions %.0f of those in the headless screen, copying the presented frame\n",
              span.c_str(), copying);
  std::printf("keypad %s profile %s (mean of %ld; callgrind_annotate shows the costliest functions)\n",
              span.c_str(), profile.c_str(), kKeypadSpans);
  return true;
}

// A line "keypad_bench: NAME BEFORE FIRST LAST" of keypad_bench's output:
// before the first opening, after it and after the last.
struct KeypadCounts {
  long before = -1, first = -1, last = -1;
  bool Known() const { return before >= 0 && first >= 0 && last >= 0; }
};

KeypadCounts ReadKeypadCounts(const std::string& log, const std::string& name) {
  std::ifstream in(log);
  std::string line;
  std::string prefix = "keypad_bench: " + name + " ";
  KeypadCounts counts;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream values(line.substr(prefix.size()));
    if (!(values >> counts.before >> counts.first >> counts.last)) counts = KeypadCounts{};
  }
  return counts;
}

// keypad_bench opening and closing the keypad kKeypadOpenings times outside
// valgrind, reading its resident memory and its live counts.
bool MeasureKeypadMemory(const std::string& buildDir) {
  std::string program = buildDir + "/bench/keypad_bench";
  if (!IsExecutable(program)) {
    std::printf("keypad memory not measured: %s is missing\n", program.c_str());
    return false;
  }
  std::string log = buildDir + "/bench/keypad-memory.log";
  bench::RunOptions options;
  options.outputFile = log;
  options.timeoutSeconds = 600;
  std::string error;
  if (!bench::RunMeasured({program, "memory", std::to_string(kKeypadOpenings)}, options, &error)) {
    std::printf("keypad memory not measured: %s (see %s)\n", error.c_str(), log.c_str());
    return false;
  }
  KeypadCounts resident = ReadKeypadCounts(log, "resident_kib");
  KeypadCounts windows = ReadKeypadCounts(log, "windows");
  KeypadCounts objects = ReadKeypadCounts(log, "gdi_objects");
  KeypadCounts contexts = ReadKeypadCounts(log, "device_contexts");
  if (!resident.Known() || !windows.Known() || !objects.Known() || !contexts.Known()) {
    std::printf("keypad memory not measured: keypad_bench printed no counts (see %s)\n", log.c_str());
    return false;
  }
  long growth = resident.last - resident.first;
  std::printf(
      "keypad resident memory %ld KiB after the first opening, %ld KiB after %ld (%ld KiB before it)\n",
      resident.first, resident.last, kKeypadOpenings, resident.before);
  std::printf("keypad resident memory difference %+ld KiB (goal within %ld, %s)\n", growth,
              kKeypadMemoryGrowthGoal, Verdict(std::labs(growth) <= kKeypadMemoryGrowthGoal));
  bool steady =
      windows.last == windows.before && objects.last == objects.before && contexts.last == contexts.before;
  std::printf(
      "keypad live windows %ld -> %ld, GDI objects %ld -> %ld, device contexts %ld -> %ld "
      "(before the first of %ld openings -> after the last; %s)\n",
      windows.before, windows.last, objects.before, objects.last, contexts.before, contexts.last,
      kKeypadOpenings, steady ? "the same" : "changed");
  return true;
}

// The keypad's figures: both spans under callgrind, then the memory.
bool MeasureKeypad(const std::string& buildDir) {
  bool opened = MeasureKeypadSpan(buildDir, "open", "from Enter to the keypad's first frame",
                                  kKeypadOpenInstructionsGoal);
  bool closed = MeasureKeypadSpan(buildDir, "close", "from OK to the repainted grid's frame",
                                  kKeypadCloseInstructionsGoal);
  bool memory = MeasureKeypadMemory(buildDir);
  return opened && closed && memory;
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
  bool onWayland = MeasureWaylandStart(buildDir, runs);
  bool painted = MeasurePaint(buildDir);
  bool keypad = MeasureKeypad(buildDir);
  return started && onWayland && painted && keypad ? 0 : 1;
}
