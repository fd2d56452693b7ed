// A save killed at each of its system calls: the probe (save_probe.cpp)
// saves a round as Save As does, once in place and once by temporary file
// and rename, under strace, which kills it with SIGKILL at the N-th call of
// one system call; then the probe runs the start's recovery alone. strace
// attaches to the probe where the part under test begins, so that the
// count starts there and the process's start, whose calls vary from run
// to run under the sanitizers, is not in it. A first
// traced save lists the calls, and every one of them gets its kill. After
// each, the target holds exactly its old bytes or exactly the new ones,
// and neither the user's folder nor the state folder holds anything the
// save left. The recovery itself is killed at each of its calls too, after
// a save killed in the middle of its change: the next start finishes it.
// strace kills a call on its entry, before it runs.
//
// In place needs a folder that takes no new file. A folder made read-only
// (0555) is that for a user, but not for root, who may add files to any
// folder: as root the probe also makes every temporary file fail with
// EACCES (kernel::FailTemporaryFilesWith), the error the read-only folder
// gives a user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ExitStatus;
using testing_support::SpawnOptions;

constexpr char kPartBegins[] = "/save-probe: the part under test begins";
constexpr char kPartEnds[] = "/save-probe: the part under test ends";
constexpr auto kRunTimeout = std::chrono::seconds(60);

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folders of one run of the probe, all of the test's own: HOME, the XDG
// folders (the runtime one 0700) and the documents folder with the target.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "save_kill_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    EXPECT_FALSE(root_.empty()) << "mkdtemp: " << std::strerror(errno);
    for (const char* name : {"home", "state", "cache", "config", "runtime", "documents"})
      fs::create_directories(root_ / name);
    chmod(Path("runtime").c_str(), 0700);
  }
  ~Sandbox() {
    chmod(Path("documents").c_str(), 0755);
    std::error_code error;
    fs::remove_all(root_, error);
  }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  std::string Target() const { return Path("documents") + "/round.txt"; }
  std::string StateFolder() const { return Path("state") + "/tarnel"; }

  std::vector<std::string> Environment() const {
    const char* path = std::getenv("PATH");
    return {"HOME=" + Path("home"), "XDG_STATE_HOME=" + Path("state"), "XDG_CACHE_HOME=" + Path("cache"),
            "XDG_CONFIG_HOME=" + Path("config"), "XDG_RUNTIME_DIR=" + Path("runtime"),
            "TARNEL_DOCUMENTS=" + Path("documents"), std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
            // A sanitized build's leak check cannot run under ptrace.
            "ASAN_OPTIONS=detect_leaks=0"};
  }

 private:
  fs::path root_;
};

struct Outcome {
  ExitStatus status;
  std::string stderrText;
};

std::optional<Outcome> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                  const Sandbox& box) {
  SpawnOptions options;
  options.arguments = arguments;
  options.environment = box.Environment();
  std::string error;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn(program, options, &error);
  if (!child) {
    ADD_FAILURE() << program << ": " << error;
    return std::nullopt;
  }
  const std::optional<ExitStatus> status = child->WaitForExit(kRunTimeout);
  if (!status) {
    ADD_FAILURE() << program << " did not end";
    return std::nullopt;
  }
  return Outcome{*status, child->Stderr()};
}

// One system call of the part under test: its name and its count among
// the calls of that name since strace attached, as strace's when= counts
// them.
struct Call {
  std::string name;
  int nth;
};

// The calls between the probe's two markers in an strace -f -o log.
std::vector<Call> SaveCalls(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  bool inSave = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find_first_not_of("0123456789");
    if (at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at);
    const size_t paren = line.find('(', at);
    if (at == std::string::npos || paren == std::string::npos) continue;
    const std::string name = line.substr(at, paren - at);
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      continue;
    const int nth = ++counts[name];
    if (line.find(kPartEnds) != std::string::npos) break;
    if (inSave) calls.push_back({name, nth});
    if (line.find(kPartBegins) != std::string::npos) inSave = true;
  }
  return calls;
}

// One run of the probe with strace attached to it in its wait: how the
// probe ended and what strace said.
struct TracedRun {
  ExitStatus status;
  std::string probeStderr;
  std::string straceStderr;
  bool attached = false;  // false: strace could not trace the probe
};

// Starts the probe with `arguments`, attaches `strace` with `options` to it
// once it waits, lets it go on and waits for both to end.
std::optional<TracedRun> RunAttached(const std::string& strace, std::vector<std::string> options,
                                     const std::vector<std::string>& arguments, const Sandbox& box) {
  const std::string ready = box.Path("ready");
  unlink(ready.c_str());
  std::vector<std::string> probeArguments = {"--wait-for-tracer", ready};
  probeArguments.insert(probeArguments.end(), arguments.begin(), arguments.end());
  SpawnOptions probeOptions;
  probeOptions.arguments = probeArguments;
  probeOptions.environment = box.Environment();
  std::string error;
  std::unique_ptr<ChildProcess> probe = ChildProcess::Spawn(SAVE_PROBE, probeOptions, &error);
  if (!probe) {
    ADD_FAILURE() << SAVE_PROBE << ": " << error;
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
  auto waitFor = [&](auto condition) {
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(1000);
    }
    return true;
  };
  if (!waitFor([&] { return access(ready.c_str(), F_OK) == 0 || !probe->Running(); }) || !probe->Running()) {
    ADD_FAILURE() << "the probe did not get ready: " << probe->Stderr();
    return std::nullopt;
  }

  options.insert(options.end(), {"-p", std::to_string(probe->pid())});
  SpawnOptions straceOptions;
  straceOptions.arguments = options;
  straceOptions.environment = box.Environment();
  std::unique_ptr<ChildProcess> tracer = ChildProcess::Spawn(strace, straceOptions, &error);
  if (!tracer) {
    ADD_FAILURE() << strace << ": " << error;
    return std::nullopt;
  }
  const std::string status = "/proc/" + std::to_string(probe->pid()) + "/status";
  auto traced = [&] {
    const std::string text = ReadBytes(status).value_or("");
    const size_t at = text.find("TracerPid:");
    return at != std::string::npos && std::atoi(text.c_str() + at + 10) != 0;
  };
  TracedRun run;
  run.attached = waitFor([&] { return traced() || !tracer->Running(); }) && traced();
  if (!run.attached) {
    tracer->WaitForExit(kRunTimeout);
    run.straceStderr = tracer->Stderr();
    return run;
  }
  probe->Signal(SIGUSR1);
  const std::optional<ExitStatus> probeStatus = probe->WaitForExit(kRunTimeout);
  const std::optional<ExitStatus> straceStatus = tracer->WaitForExit(kRunTimeout);
  if (!probeStatus || !straceStatus) {
    ADD_FAILURE() << (probeStatus ? "strace" : "the probe") << " did not end";
    return std::nullopt;
  }
  run.status = *probeStatus;
  run.probeStderr = probe->Stderr();
  run.straceStderr = tracer->Stderr();
  return run;
}

struct Way {
  const char* name;
  bool inPlace;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class SaveKill : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    strace_ = testing_support::FindInPath("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
  }

  // The target with its old bytes, the state folder empty.
  void Prepare() {
    chmod(box_.Path("documents").c_str(), 0755);
    std::error_code error;
    fs::remove_all(box_.StateFolder(), error);
    for (const std::string& name : Listing(box_.Path("documents")))
      fs::remove(box_.Path("documents") + "/" + name);
    std::ofstream(box_.Target(), std::ios::binary) << old_;
    if (GetParam().inPlace) chmod(box_.Path("documents").c_str(), 0555);
  }
  std::vector<std::string> SaveArguments() const {
    if (GetParam().inPlace && geteuid() == 0) return {"--no-new-files", box_.Target()};
    return {box_.Target()};
  }

  // The probe's calls between its markers, from a traced run; empty, with
  // `skip` set, where strace cannot trace.
  std::vector<Call> TracedCalls(const std::vector<std::string>& arguments, bool* skip) {
    const std::string trace = box_.Path("trace");
    const std::optional<TracedRun> run = RunAttached(strace_, {"-f", "-qq", "-o", trace}, arguments, box_);
    if (!run) return {};
    *skip = !run->attached;
    if (*skip) return {};
    EXPECT_EQ(run->status, testing_support::ExitedWith(0)) << run->probeStderr << run->straceStderr;
    return SaveCalls(ReadBytes(trace).value_or(""));
  }

  // Sets the case up with `prepare` and has strace kill the probe at
  // `call`, again while the kill misses it, a few times at the most. The
  // count starts where the part under test does, but the part's own calls
  // may still vary a little: a save leaves files of random names, and how
  // many a recovery looks at before it finds one goes by the order its
  // folder lists them in.
  template <typename Prepare>
  void KillAt(const Call& call, const std::vector<std::string>& arguments, Prepare prepare) {
    constexpr int kAttempts = 8;
    std::string missed;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      prepare();
      const std::optional<TracedRun> run =
          RunAttached(strace_,
                      {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call.name, "-e",
                       "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth)},
                      arguments, box_);
      if (!run) return;
      ASSERT_TRUE(run->attached) << run->straceStderr;
      if (run->status == (ExitStatus{false, 0, SIGKILL})) return;
      // The probe ended on its own: the kill came after its last such call.
      EXPECT_EQ(run->status, testing_support::ExitedWith(0)) << run->probeStderr << run->straceStderr;
      missed = run->probeStderr;
    }
    ADD_FAILURE() << "no kill met " << call.name << " #" << call.nth << " in " << kAttempts
                  << " runs: " << missed;
  }

  // The start's recovery, run to its end: its lines.
  std::string Recover() {
    const std::optional<Outcome> recovery = RunProgram(SAVE_PROBE, {"--recover"}, box_);
    if (!recovery) return {};
    EXPECT_EQ(recovery->status, testing_support::ExitedWith(0)) << recovery->stderrText;
    return recovery->stderrText;
  }

  // Neither the user's folder nor the state folder holds anything a save
  // left.
  void ExpectNothingLeft() {
    EXPECT_EQ(Listing(box_.Path("documents")), std::vector<std::string>{"round.txt"});
    EXPECT_EQ(Listing(box_.StateFolder()), std::vector<std::string>{"lock"});
  }

  std::string strace_;
  Sandbox box_;
  // An old file longer than the new one, so that a new start over an old
  // tail shows.
  const std::string old_ = [] {
    std::string bytes;
    for (int line = 1; line <= 40; ++line) bytes += "the old round, line " + std::to_string(line) + "\r\n";
    return bytes;
  }();
};

TEST_P(SaveKill, EveryCallKilledLeavesTheOldOrTheNewFileAndNothingElse) {
  // The new bytes, from a save nobody kills.
  Prepare();
  const std::optional<Outcome> run = RunProgram(SAVE_PROBE, SaveArguments(), box_);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->status, testing_support::ExitedWith(0)) << run->stderrText;
  const std::optional<std::string> fresh = ReadBytes(box_.Target());
  ASSERT_TRUE(fresh);
  const std::string newBytes = *fresh;
  ASSERT_LT(newBytes.size(), old_.size());
  ASSERT_EQ(Listing(box_.Path("documents")), std::vector<std::string>{"round.txt"});

  Prepare();
  bool skip = false;
  const std::vector<Call> calls = TracedCalls(SaveArguments(), &skip);
  if (skip) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_FALSE(calls.empty());

  std::string table = std::string(GetParam().name) + ": the save's calls, each killed\n";
  int old = 0;
  int put = 0;
  int restored = 0;      // starts that put the old bytes back
  int removedFiles = 0;  // starts that removed a temporary file
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name + " #" + std::to_string(call.nth));
    KillAt(call, SaveArguments(), [&] { Prepare(); });
    const std::string lines = Recover();
    const std::optional<std::string> after = ReadBytes(box_.Target());
    const bool isOld = after == old_;
    EXPECT_TRUE(isOld || after == newBytes) << after.value_or("(no file)");
    ExpectNothingLeft();
    (isOld ? old : put)++;
    const bool putBack = lines.find("its old content is back") != std::string::npos;
    const bool removed = lines.find("tarnel: removed ") != std::string::npos;
    restored += putBack;
    removedFiles += removed;
    char row[160];
    std::snprintf(row, sizeof row, "  %-12s #%-4d -> %-4s%s%s\n", call.name.c_str(), call.nth,
                  isOld ? "old" : "new", putBack ? ", old bytes put back" : "",
                  removed ? ", temporary file removed" : "");
    table += row;
  }
  std::printf("%s", table.c_str());

  // The kills met the save where it matters: before and after its change,
  // and in the middle, where only the records make it whole.
  EXPECT_GT(old, 0);
  EXPECT_GT(put, 0);
  auto named = [&](const char* name) {
    return std::count_if(calls.begin(), calls.end(), [&](const Call& call) { return call.name == name; });
  };
  if (GetParam().inPlace) {
    EXPECT_GT(named("pwrite64"), 0);
    EXPECT_GT(named("ftruncate"), 0);
    EXPECT_GT(restored, 0);
    EXPECT_EQ(removedFiles, 0);
  } else {
    EXPECT_GT(named("rename") + named("renameat") + named("renameat2"), 0);
    EXPECT_GT(removedFiles, 0);
    EXPECT_EQ(restored, 0);
  }
}

// A start killed while it recovers leaves its work to the next one: a
// save killed in the middle of its change (in place, with the new bytes
// over the old ones but not yet cut; by rename, with the temporary file
// whole but not yet renamed), then its recovery killed at each of its
// calls, then a whole recovery, gives the old file and nothing else.
TEST_P(SaveKill, AKilledRecoveryIsFinishedByTheNextStart) {
  const Call middle = GetParam().inPlace ? Call{"ftruncate", 1} : Call{"renameat", 1};
  auto killSaveInTheMiddle = [&] {
    KillAt(middle, SaveArguments(), [&] { Prepare(); });
    if (GetParam().inPlace)
      EXPECT_NE(ReadBytes(box_.Target()), old_) << "the save was killed before its change";
    else
      EXPECT_EQ(Listing(box_.Path("documents")).size(), 2u) << "no temporary file was left";
  };
  killSaveInTheMiddle();
  bool skip = false;
  const std::vector<Call> calls = TracedCalls({"--recover"}, &skip);
  if (skip) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_FALSE(calls.empty());

  for (const Call& call : calls) {
    SCOPED_TRACE(call.name + " #" + std::to_string(call.nth));
    KillAt(call, {"--recover"}, killSaveInTheMiddle);
    Recover();
    EXPECT_EQ(ReadBytes(box_.Target()), old_);
    ExpectNothingLeft();
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveKill, ::testing::Values(Way{"in place", true}, Way{"by rename", false}),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.inPlace ? "InPlace" : "ByRename");
                         });

}  // namespace
