// The start: Tarnel from its exec to its exit after its first presented
// frame (TARNEL_QUIT_AFTER_FRAMES=1) beside the bare SDL program with the
// same window and hints, which presents one frame and ends:
//   - on X11, the instructions of the whole run under callgrind, the
//     median wall time of many runs of each in turn and the median peak
//     resident memory in those runs;
//   - on Wayland, under a Weston of the runner's own (its X11 backend in
//     the runner's display, full screen windows on a 720 x 1440 panel at
//     scale 2, as a phone's compositor), where the host presents through a
//     renderer, beside the bare SDL program presenting the same way.
// Tarnel's runs share one home, whose font cache the warm-up run fills, so
// they measure the start that finds its font without fontconfig; the bare
// program gets a fresh home each run.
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
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/callgrind.h"
#include "bench/figures.h"
#include "bench/measured_run.h"

extern char** environ;

namespace bench {

namespace {

const char* kScale = "2";
const double kStartRatioGoal = 1.2;        // at most
const double kMemoryDifferenceGoal = 2.0;  // MiB, at most

// The medians of runs of Tarnel and of the bare program, each in turn.
struct StartRuns {
  double tarnelMilliseconds = 0, bareMilliseconds = 0;
  double tarnelKiB = 0, bareKiB = 0;
};

// A warm-up run of each and then `runs` runs of each in turn; nothing when
// a run failed, with the reason in `error`.
std::optional<StartRuns> RunInTurn(const std::vector<std::string>& tarnel, const RunOptions& tarnelOptions,
                                   const std::vector<std::string>& bare, const RunOptions& bareOptions,
                                   int runs, std::string* error) {
  std::vector<double> tarnelTimes, bareTimes, tarnelMemory, bareMemory;
  for (int run = -1; run < runs; ++run) {  // run -1 warms both up
    auto t = RunMeasured(tarnel, tarnelOptions, error);
    auto b = t ? RunMeasured(bare, bareOptions, error) : std::nullopt;
    if (!t || !b) return std::nullopt;
    if (run < 0) continue;
    tarnelTimes.push_back(t->wallMilliseconds);
    bareTimes.push_back(b->wallMilliseconds);
    tarnelMemory.push_back(static_cast<double>(t->peakResidentKiB));
    bareMemory.push_back(static_cast<double>(b->peakResidentKiB));
  }
  return StartRuns{Median(tarnelTimes), Median(bareTimes), Median(tarnelMemory), Median(bareMemory)};
}

void AddStartRows(Table& table, const std::string& where, const StartRuns& s, int runs) {
  double ratio = s.tarnelMilliseconds / s.bareMilliseconds;
  table.Add({Format("start wall time, %s (median of %d)", where.c_str(), runs),
             Format("%.1f ms", s.tarnelMilliseconds), Format("%.1f ms", s.bareMilliseconds),
             Format("%.2f", ratio), Format("<= %.1f", kStartRatioGoal), Verdict(ratio <= kStartRatioGoal)});
  double difference = MiB(s.tarnelKiB) - MiB(s.bareKiB);
  table.Add({Format("peak memory, %s (median)", where.c_str()), Format("%.1f MiB", MiB(s.tarnelKiB)),
             Format("%.1f MiB", MiB(s.bareKiB)), Format("%+.1f MiB", difference),
             Format("<= +%.0f MiB", kMemoryDifferenceGoal), Verdict(difference <= kMemoryDifferenceGoal)});
}

}  // namespace

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The folder is emptied here and then kept across the runs as a user's
// home is: the warm-up run's lookup fills its font cache for the runs
// after it. (The cache holds for one HOME, whose fontconfig files it
// stamps, so a fresh home each run would miss it.)
std::map<std::string, std::string> KeptHome(const Bench& bench, const std::string& name) {
  std::error_code ignored;
  const std::string folder = std::filesystem::absolute(bench.BenchFile(name), ignored).string();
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

bool MeasureStart(const Bench& bench, Table& table) {
  const std::string tarnel = bench.buildDir + "/app/tarnel";
  const std::string bare = bench.BenchFile("bare_sdl");
  const std::string where = "X11";
  RunOptions tarnelOptions;
  tarnelOptions.environment = KeptHome(bench, "start-home");
  tarnelOptions.environment.insert({{"TARNEL_SCALE", kScale},
                                    {"TARNEL_QUIT_AFTER_FRAMES", "1"},
                                    {"TARNEL_ORIENTATION", ""},
                                    {"TARNEL_DOCUMENTS", ""}});
  const std::string fontCache = tarnelOptions.environment["HOME"] + "/.cache/tarnel/font-cache";
  RunOptions bareOptions;
  bareOptions.freshHome = true;
  bareOptions.environment = {{"TARNEL_SCALE", kScale}};

  std::string error;
  bool measured = true;
  std::optional<StartRuns> runs;
  if (!IsExecutable(tarnel) || !IsExecutable(bare))
    error = (IsExecutable(tarnel) ? bare : tarnel) + " is missing";
  else
    runs = RunInTurn({tarnel}, tarnelOptions, {bare}, bareOptions, bench.runs, &error);
  if (runs && !std::filesystem::exists(fontCache))
    std::printf("bench: the warm-up run wrote no font cache: the start includes fontconfig's lookup\n");

  // The whole run under callgrind, Tarnel with the cache the runs above warmed.
  std::optional<unsigned long long> tarnelCount, bareCount;
  std::string countError = error;
  if (runs) {
    CallgrindRun run{tarnel,
                     {},
                     {},
                     tarnelOptions.environment,
                     bench.BenchFile("start.callgrind"),
                     bench.BenchFile("start.valgrind.log")};
    tarnelCount = CountInstructions(run, &countError);
    run = {bare,
           {},
           {},
           KeptHome(bench, "start-bare-home"),
           bench.BenchFile("start-bare.callgrind"),
           bench.BenchFile("start-bare.valgrind.log")};
    run.environment["TARNEL_SCALE"] = kScale;
    if (tarnelCount) bareCount = CountInstructions(run, &countError);
  }
  const std::string instructions = "start instructions, X11 (exec to exit, callgrind)";
  if (tarnelCount && bareCount) {
    double ratio = static_cast<double>(*tarnelCount) / static_cast<double>(*bareCount);
    table.Add({instructions, Count(static_cast<double>(*tarnelCount)), Count(static_cast<double>(*bareCount)),
               Format("%.2f", ratio), Format("<= %.1f", kStartRatioGoal), Verdict(ratio <= kStartRatioGoal)});
  } else {
    table.NotMeasured(instructions, countError);
    measured = false;
  }
  if (runs) {
    AddStartRows(table, where, *runs, bench.runs);
  } else {
    table.NotMeasured("start wall time, X11", error);
    table.NotMeasured("peak memory, X11", error);
    measured = false;
  }
  return measured;
}

namespace {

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

}  // namespace

bool MeasureWaylandStart(const Bench& bench, Table& table) {
  const std::string tarnel = bench.buildDir + "/app/tarnel";
  const std::string bare = bench.BenchFile("bare_sdl");
  std::string error;
  std::optional<StartRuns> runs;
  std::unique_ptr<Compositor> weston;
  if (!IsExecutable(tarnel) || !IsExecutable(bare))
    error = (IsExecutable(tarnel) ? bare : tarnel) + " is missing";
  else
    weston = Compositor::Start(bench.BenchFile("weston.log"), &error);
  if (weston) {
    // The kiosk shell makes every window full screen, so the scale asked
    // for only sizes the first request; 1 fits the 360 x 720 logical
    // output without the line about a scale that does not.
    std::map<std::string, std::string> session = {
        {"WAYLAND_DISPLAY", weston->socket()}, {"DISPLAY", ""}, {"TARNEL_SCALE", "1"}};
    RunOptions tarnelOptions;
    tarnelOptions.environment = session;
    tarnelOptions.environment.merge(KeptHome(bench, "wayland-start-home"));
    tarnelOptions.environment.insert(
        {{"TARNEL_QUIT_AFTER_FRAMES", "1"}, {"TARNEL_ORIENTATION", ""}, {"TARNEL_DOCUMENTS", ""}});
    RunOptions bareOptions;
    bareOptions.freshHome = true;
    bareOptions.environment = session;
    runs = RunInTurn({tarnel}, tarnelOptions, {bare, "renderer"}, bareOptions, bench.runs, &error);
  }
  if (!runs) {
    table.NotMeasured("start wall time, Wayland", error);
    table.NotMeasured("peak memory, Wayland", error);
    return false;
  }
  AddStartRows(table, "Wayland", *runs, bench.runs);
  return true;
}

}  // namespace bench
