/*
 * Starts a program with posix_spawnp, waits for it under an alarm and turns its end into a wall
 * time and a peak memory, or into nothing with a reason. RunMeasured settles the environment and
 * the arguments as strings first and only then takes raw pointers into them, so neither list may
 * change between that point and the spawn. The SIGALRM handler belongs to the whole process and is
 * put back before RunMeasured returns. Median reduces the figures of several runs to one.
 */
#include "bench/measured_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace bench {

namespace {

// A private folder under the temporary folder, removed with everything in
// it when the run is over.
class FreshFolder {
 public:
  FreshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place. On failure path_ stays empty, which
    // fails a run only if it asks for a subfolder.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~FreshFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Not copyable: the first copy destroyed would remove the folder while the other still names it.
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;

  // A new empty folder inside, readable by this user only; empty on failure.
  std::string MakeSubfolder(const char* name) const {
    if (path_.empty()) return {};
    std::string sub = path_ + "/" + name;
    return mkdir(sub.c_str(), 0700) == 0 ? sub : std::string();
  }

 private:
  std::string path_;
};

// The runner's environment with `overrides` applied: a variable named there
// is replaced by its value, or removed when the value is empty.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // An entry without '=' makes find return npos, so the whole entry is taken as the name.
    std::string name(text.substr(0, text.find('=')));
    if (!overrides.contains(name)) out.emplace_back(text);
  }
  for (const auto& [name, value] : overrides)
    if (!value.empty()) out.push_back(name + "=" + value);
  return out;
}

// The argv or envp form of `strings`, ended by the null pointer that exec expects. The pointers
// lead into the strings themselves, so the vector must outlive them and not be altered.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Interrupts the wait for a child that takes too long.
void OnAlarm(int) {}

}  // namespace

std::optional<RunResult> RunMeasured(const std::vector<std::string>& argv, const RunOptions& options,
                                     std::string* error) {
  std::map<std::string, std::string> overrides = options.environment;
  // Declared at function level so that the folder outlasts the child and the reading of the peak
  // figures; every return removes it.
  FreshFolder folder;
  if (options.freshHome) {
    std::string home = folder.MakeSubfolder("home");
    std::string runtime = folder.MakeSubfolder("runtime");
    if (home.empty() || runtime.empty()) {
      *error = std::string("cannot make a fresh home: ") + std::strerror(errno);
      return std::nullopt;
    }
    // Set after the caller's variables were copied, so a fresh home wins over a HOME given in
    // options.environment.
    overrides["HOME"] = home;
    overrides["XDG_RUNTIME_DIR"] = runtime;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      overrides[name] = "";
  }
  std::vector<std::string> environment = ChildEnvironment(overrides);
  std::vector<std::string> arguments = argv;
  const std::string peakFile =
      options.peakRun.empty() ? std::string() : folder.MakeSubfolder("peak") + "/figures";
  if (!options.peakRun.empty()) {
    // MakeSubfolder returns an empty string on failure, which leaves just "/figures" here.
    if (peakFile == "/figures") {
      *error = std::string("cannot make a folder for peak_run: ") + std::strerror(errno);
      return std::nullopt;
    }
    // The command becomes `peak_run FIGURES PROGRAM ARGS...`. Messages below still use argv[0],
    // the measured program's name.
    arguments.insert(arguments.begin(), {options.peakRun, peakFile});
  }
  std::vector<char*> envp = Pointers(environment);
  std::vector<char*> args = Pointers(arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open above: the actions run in order, and standard error copies whatever
    // standard output is by then.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }

  struct sigaction onAlarm = {};
  onAlarm.sa_handler = OnAlarm;  // without SA_RESTART, so that the wait is interrupted
  struct sigaction previous = {};
  sigaction(SIGALRM, &onAlarm, &previous);

  // In a process group of its own, so that a timeout ends peak_run's
  // child with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is what kill(-pid) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, so the message is made from `spawned`, not
  // errno.
  if (spawned != 0) {
    sigaction(SIGALRM, &previous, nullptr);
    *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }

  ::alarm(static_cast<unsigned>(options.timeoutSeconds));
  int status = 0;
  struct rusage usage = {};
  // wait4 rather than waitpid, as it also reports the resource usage of this one child; getrusage
  // would give the largest peak of all children waited for so far.
  pid_t ended = wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  bool timedOut = ended < 0 && errno == EINTR;
  ::alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  if (timedOut) {
    kill(-pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie for the rest of the runner's
    // life.
    waitpid(pid, &status, 0);
    *error = argv[0] + " did not end within " + std::to_string(options.timeoutSeconds) + " s";
    return std::nullopt;
  }
  if (ended < 0) {
    *error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    *error = argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status));
    return std::nullopt;
  }

  RunResult result;
  result.wallMilliseconds = std::chrono::duration<double, std::milli>(end - start).count();
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  result.peakResidentKiB = usage.ru_maxrss;
  if (!options.peakRun.empty()) {
    std::FILE* in = std::fopen(peakFile.c_str(), "r");
    // Both figures replace those taken around the wait, which include peak_run's own start and
    // end. The order in the file is peak memory, then wall time.
    bool read = in && std::fscanf(in, "%ld %lf", &result.peakResidentKiB, &result.wallMilliseconds) == 2;
    if (in) std::fclose(in);
    if (!read) {
      *error = "peak_run wrote no figures for " + argv[0];
      return std::nullopt;
    }
  }
  return result;
}

// Takes a copy, since it sorts. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5; no values
// give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
