// The start: Tarnel from its exec to its exit after its first presented
// frame (TARNEL_QUIT_AFTER_FRAMES=1), on X11 and on Wayland:
//   - on X11, beside the bare SDL program with the same window and hints,
//     which presents one frame and ends: the instructions of the whole run
//     under callgrind, the median wall time of many runs and the median
//     peak resident memory in those runs;
//   - on Wayland, Tarnel's own Wayland screen (TARNEL_HOST=wayland) under
//     a Weston of the runner's own (its X11 backend in the runner's
//     display, its kiosk shell, one output of the device screen's size at
//     scale 2, so that every window is the device's 240 x 320 at scale 2,
//     as the X11 start's): its instructions and wall time beside the X11
//     start's, its peak memory beside a bare wl_shm client's
//     (bare_wayland), which shows one white buffer of that size and ends.
// The runs of all four go in turn, so that a machine busy for a while
// slows each of them alike. Tarnel's runs on each screen share one home,
// whose font cache the warm-up run fills, so they measure the start that
// finds its font without fontconfig; the bare programs get a fresh home
// each run.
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
const double kStartRatioGoal = 1.2;        // at most, against the bare SDL program
const double kMemoryDifferenceGoal = 2.0;  // MiB, at most, against the bare SDL program
const double kWaylandRatioGoal = 1.0;      // at most, against the X11 start
const double kWaylandMemoryGoal = 3.0;     // MiB, at most, against the bare wl_shm client

// One program of the start's runs: what to run and how.
struct Program {
  std::vector<std::string> argv;
  RunOptions options;
};

// The medians of a program's runs.
struct Medians {
  double milliseconds = 0;
  double kib = 0;
};

// Programs measured side by side: all of them or none. `error` says why
// the group stopped.
struct Group {
  std::vector<Program> programs;
  std::vector<std::vector<double>> times, memory;
  std::string error;
  bool failed = false;

  std::optional<std::vector<Medians>> Results() const {
    if (failed || programs.empty()) return std::nullopt;
    std::vector<Medians> out;
    for (size_t i = 0; i < programs.size(); ++i) out.push_back({Median(times[i]), Median(memory[i])});
    return out;
  }
};

// A warm-up run of every program and then `runs` runs of each in turn,
// the groups' programs one after another. A group whose run failed stops,
// with the reason; the others go on.
void RunInTurn(std::vector<Group*> groups, int runs) {
  for (Group* group : groups) {
    group->times.assign(group->programs.size(), {});
    group->memory.assign(group->programs.size(), {});
  }
  for (int run = -1; run < runs; ++run) {  // run -1 warms them up
    for (Group* group : groups) {
      for (size_t i = 0; i < group->programs.size() && !group->failed; ++i) {
        const Program& program = group->programs[i];
        auto result = RunMeasured(program.argv, program.options, &group->error);
        if (!result) {
          group->failed = true;
          break;
        }
        if (run < 0) continue;
        group->times[i].push_back(result->wallMilliseconds);
        group->memory[i].push_back(static_cast<double>(result->peakResidentKiB));
      }
    }
  }
}

Row RatioRow(const std::string& figure, const std::string& tarnel, const std::string& floor, double ratio,
             double goal) {
  return {figure, tarnel, floor, Format("%.2f", ratio), Format("<= %.1f", goal), Verdict(ratio <= goal)};
}

Row MemoryRow(const std::string& figure, double tarnelKiB, double floorKiB, double goal) {
  double difference = MiB(tarnelKiB) - MiB(floorKiB);
  return {figure,
          Format("%.1f MiB", MiB(tarnelKiB)),
          Format("%.1f MiB", MiB(floorKiB)),
          Format("%+.1f MiB", difference),
          Format("<= +%.0f MiB", goal),
          Verdict(difference <= goal)};
}

std::string Milliseconds(double value) { return Format("%.1f ms", value); }

// A Weston of the runner's own on its X11 backend, in the runner's X
// display: the kiosk shell on one output of the device screen's size in
// logical pixels at scale 2, drawn by its CPU renderer. Ended with the
// object.
class Compositor {
 public:
  // Nothing, with the reason in `error`, when Weston is missing or does
  // not come up.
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
                                          "--width=240",
                                          "--height=320",
                                          "--scale=2",
                                          "--use-pixman",
                                          "--idle-time=0",
                                          "--no-config",
                                          "--log=" + log};
    // Its own runtime folder and home, so that it reads nothing of the user's.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "XDG_", 4) != 0 && std::strncmp(*entry, "HOME=", 5) != 0 &&
          std::strncmp(*entry, "WAYLAND_", 8) != 0)
        environment.emplace_back(*entry);
    environment.push_back("XDG_RUNTIME_DIR=" + compositor->folder_);
    environment.push_back("HOME=" + compositor->folder_);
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
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  const std::string& socket() const { return socket_; }

 private:
  Compositor() = default;
  pid_t pid_ = -1;
  std::string folder_;
  std::string socket_;
};

// Whether `name` is a program on PATH.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::optional<unsigned long long> CountWholeRun(const Bench& bench, const std::string& program,
                                                const std::map<std::string, std::string>& environment,
                                                const std::string& name, std::string* error,
                                                const std::vector<std::string>& options) {
  CallgrindRun run{program,
                   options,
                   {},
                   environment,
                   bench.BenchFile(name + ".callgrind"),
                   bench.BenchFile(name + ".valgrind.log")};
  return CountInstructions(run, error);
}

// The folder is emptied here and then kept across the runs as a user's
// home is: the warm-up run's lookup fills its font cache for the runs
// after it. (The cache holds for one HOME, whose fontconfig files it
// stamps, so a fresh home each run would miss it.)
std::map<std::string, std::string> KeptHome(const Bench& bench, const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::absolute(bench.BenchFile(name), ignored), ignored);
  return HomeIn(bench, name);
}

std::map<std::string, std::string> HomeIn(const Bench& bench, const std::string& name) {
  std::error_code ignored;
  const std::string folder = std::filesystem::absolute(bench.BenchFile(name), ignored).string();
  std::filesystem::create_directories(folder + "/home", ignored);
  std::filesystem::create_directories(folder + "/runtime", ignored);
  std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all, ignored);
  std::map<std::string, std::string> environment = {{"HOME", folder + "/home"},
                                                    {"XDG_RUNTIME_DIR", folder + "/runtime"}};
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    environment[variable] = "";
  return environment;
}

std::map<std::string, std::string> X11StartEnvironment(std::map<std::string, std::string> home) {
  home.insert({{"TARNEL_SCALE", kScale},
               {"TARNEL_QUIT_AFTER_FRAMES", "1"},
               {"TARNEL_HOST", "x11"},
               {"TARNEL_ORIENTATION", ""},
               {"TARNEL_DOCUMENTS", ""},
               {"WAYLAND_DISPLAY", ""}});
  return home;
}

bool MeasureStart(const Bench& bench, Table& table) {
  const std::string tarnel = bench.TarnelProgram();
  const std::string bareSdl = bench.BenchFile("bare_sdl");
  const std::string bareWayland = bench.BenchFile("bare_wayland");

  // X11: Tarnel and the bare SDL program on the runner's display.
  Group x11;
  Program tarnelX11{{tarnel}, {}};
  tarnelX11.options.environment = X11StartEnvironment(KeptHome(bench, kX11StartHome));
  Program bareX11{{bareSdl}, {}};
  bareX11.options.freshHome = true;
  bareX11.options.environment = {{"TARNEL_SCALE", kScale}, {"WAYLAND_DISPLAY", ""}};
  if (!IsExecutable(tarnel) || !IsExecutable(bareSdl)) {
    x11.failed = true;
    x11.error = (IsExecutable(tarnel) ? bareSdl : tarnel) + " is missing";
  } else {
    x11.programs = {tarnelX11, bareX11};
  }

  // Wayland: Tarnel's own screen and the bare client under the runner's
  // Weston. The kiosk shell gives every window the output's 240 x 320, so
  // the scale asked for is 1; the buffers go at the output's 2.
  Group wayland;
  std::unique_ptr<Compositor> weston;
  const bool westonInstalled = OnPath("weston");
  if (!westonInstalled) {
    wayland.error = "weston is not installed (the Debian package weston)";
  } else if (!IsExecutable(bareWayland)) {
    wayland.error = bareWayland + " is missing";
  } else if (x11.failed) {
    wayland.error = "the X11 start is not measured";
  } else {
    weston = Compositor::Start(bench.BenchFile("weston.log"), &wayland.error);
  }
  Program tarnelWayland{{tarnel}, {}};
  if (weston) {
    std::map<std::string, std::string> session = {
        {"WAYLAND_DISPLAY", weston->socket()}, {"DISPLAY", ""}, {"TARNEL_SCALE", "1"}};
    tarnelWayland.options.environment = session;
    tarnelWayland.options.environment.merge(KeptHome(bench, "wayland-start-home"));
    tarnelWayland.options.environment.insert({{"TARNEL_QUIT_AFTER_FRAMES", "1"},
                                              {"TARNEL_HOST", "wayland"},
                                              {"TARNEL_ORIENTATION", ""},
                                              {"TARNEL_DOCUMENTS", ""}});
    Program bare{{bareWayland}, {}};
    bare.options.freshHome = true;
    bare.options.environment = session;
    wayland.programs = {tarnelWayland, bare};
  } else {
    wayland.failed = true;
  }

  const std::string peakRun = bench.BenchFile("peak_run");
  for (Group* group : {&x11, &wayland})
    for (Program& program : group->programs) program.options.peakRun = peakRun;
  if (!IsExecutable(peakRun)) {
    x11.failed = wayland.failed = true;
    x11.error = wayland.error = peakRun + " is missing";
  }
  RunInTurn({&x11, &wayland}, bench.runs);
  std::optional<std::vector<Medians>> x11Runs = x11.Results(), waylandRuns = wayland.Results();
  const std::string fontCache = tarnelX11.options.environment["HOME"] + "/.cache/tarnel/font-cache";
  if (x11Runs && !std::filesystem::exists(fontCache))
    std::printf("bench: the warm-up run wrote no font cache: the start includes fontconfig's lookup\n");

  // The whole runs under callgrind, Tarnel's with the caches the runs
  // above warmed.
  std::optional<unsigned long long> tarnelCount, bareCount, waylandCount;
  std::string countError = x11.error, waylandCountError = wayland.error;
  if (x11Runs) {
    tarnelCount = CountWholeRun(bench, tarnel, tarnelX11.options.environment, "start", &countError);
    std::map<std::string, std::string> bareHome = KeptHome(bench, "start-bare-home");
    bareHome.insert(bareX11.options.environment.begin(), bareX11.options.environment.end());
    if (tarnelCount) bareCount = CountWholeRun(bench, bareSdl, bareHome, "start-bare", &countError);
  }
  if (waylandRuns)
    waylandCount =
        CountWholeRun(bench, tarnel, tarnelWayland.options.environment, "wayland-start", &waylandCountError);

  bool measured = true;
  const std::string instructions = "start instructions, X11 (exec to exit, callgrind)";
  if (tarnelCount && bareCount) {
    table.Add(RatioRow(instructions, bench::Count(static_cast<double>(*tarnelCount)),
                       bench::Count(static_cast<double>(*bareCount)),
                       static_cast<double>(*tarnelCount) / static_cast<double>(*bareCount), kStartRatioGoal));
  } else {
    table.NotMeasured(instructions, countError);
    measured = false;
  }
  const std::string wallX11 = Format("start wall time, X11 (median of %d)", bench.runs);
  const std::string memoryX11 = "peak memory, X11 (median)";
  if (x11Runs) {
    const Medians& t = (*x11Runs)[0];
    const Medians& b = (*x11Runs)[1];
    table.Add(RatioRow(wallX11, Milliseconds(t.milliseconds), Milliseconds(b.milliseconds),
                       t.milliseconds / b.milliseconds, kStartRatioGoal));
    table.Add(MemoryRow(memoryX11, t.kib, b.kib, kMemoryDifferenceGoal));
  } else {
    table.NotMeasured(wallX11, x11.error);
    table.NotMeasured(memoryX11, x11.error);
    measured = false;
  }

  const std::string waylandInstructions = "start instructions, Wayland (callgrind; floor: the X11 start)";
  const std::string wallWayland =
      Format("start wall time, Wayland (median of %d; floor: the X11 start)", bench.runs);
  const std::string memoryWayland = "peak memory, Wayland (median; floor: a bare wl_shm client)";
  if (!westonInstalled) {
    for (const std::string& figure : {waylandInstructions, wallWayland, memoryWayland})
      table.Skipped(figure, wayland.error);
    return measured;
  }
  if (waylandCount && tarnelCount) {
    table.Add(RatioRow(waylandInstructions, bench::Count(static_cast<double>(*waylandCount)),
                       bench::Count(static_cast<double>(*tarnelCount)),
                       static_cast<double>(*waylandCount) / static_cast<double>(*tarnelCount),
                       kWaylandRatioGoal));
  } else {
    table.NotMeasured(waylandInstructions, waylandCount ? countError : waylandCountError);
    measured = false;
  }
  if (waylandRuns && x11Runs) {
    const Medians& t = (*waylandRuns)[0];
    const Medians& b = (*waylandRuns)[1];
    const Medians& x = (*x11Runs)[0];
    std::printf("bench: the bare wl_shm client's start: %.1f ms (median of %d)\n", b.milliseconds,
                bench.runs);
    table.Add(RatioRow(wallWayland, Milliseconds(t.milliseconds), Milliseconds(x.milliseconds),
                       t.milliseconds / x.milliseconds, kWaylandRatioGoal));
    table.Add(MemoryRow(memoryWayland, t.kib, b.kib, kWaylandMemoryGoal));
  } else {
    table.NotMeasured(wallWayland, wayland.error);
    table.NotMeasured(memoryWayland, wayland.error);
    measured = false;
  }
  return measured;
}

}  // namespace bench
