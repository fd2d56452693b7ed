// The monkey: a seeded random stream of user actions fed to the real
// program on the headless screen, with the program's invariants checked
// whenever it waits for input.
//
//   monkey --seed S --events N [--quiet] [--plant-fault K]
//
// runs the stream in a child process. When it fails at action k, the
// monkey runs shorter prefixes of the same stream in further children to
// find the shortest one that still fails (a binary search), and lists that
// prefix's actions as the child sends them. `--child` runs the stream in
// this process (`--list` prints each action); the parent makes each
// child's folder (its HOME, documents folder, XDG_RUNTIME_DIR and
// XDG_STATE_HOME) and removes it afterwards. `--plant-fault K` makes a run of K actions or more
// fail at its end, as a leak would, so that a test sees the search find K.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/monkey/monkey_run.h"

namespace {

namespace fs = std::filesystem;

struct Arguments {
  uint64_t seed = 1;
  long events = 1000;
  bool quiet = false;
  bool child = false;
  bool list = false;
  std::string folder;
  std::string failureFile;
  long plantedFault = 0;
};

bool ReadNumber(const char* text, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || errno || v < 0) return false;
  *value = v;
  return true;
}

bool ReadArguments(int argc, char** argv, Arguments* out) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    long long number = 0;
    if (a == "--seed" && hasValue && ReadNumber(argv[i + 1], &number)) {
      out->seed = static_cast<uint64_t>(number);
      ++i;
    } else if (a == "--events" && hasValue && ReadNumber(argv[i + 1], &number)) {
      out->events = static_cast<long>(number);
      ++i;
    } else if (a == "--plant-fault" && hasValue && ReadNumber(argv[i + 1], &number)) {
      out->plantedFault = static_cast<long>(number);
      ++i;
    } else if (a == "--folder" && hasValue) {
      out->folder = argv[++i];
    } else if (a == "--failure-file" && hasValue) {
      out->failureFile = argv[++i];
    } else if (a == "--quiet") {
      out->quiet = true;
    } else if (a == "--child") {
      out->child = true;
    } else if (a == "--list") {
      out->list = true;
    } else {
      return false;
    }
  }
  return true;
}

// One child run of the first `events` actions. Answers true when it
// passed; otherwise `failedAt` is the action it failed in (the last one
// when it could not say).
bool RunChild(const Arguments& args, long events, bool list, bool silent, long* failedAt) {
  std::string folder = (fs::temp_directory_path() / "tarnel-monkey-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("monkey: mkdtemp");
    std::exit(2);
  }
  std::string failureFile = folder + ".failed";
  std::vector<std::string> words = {"monkey",         "--child",
                                    "--seed",         std::to_string(args.seed),
                                    "--events",       std::to_string(events),
                                    "--folder",       folder,
                                    "--failure-file", failureFile};
  if (args.quiet || silent) words.push_back("--quiet");
  if (list) words.push_back("--list");
  if (args.plantedFault) {
    words.push_back("--plant-fault");
    words.push_back(std::to_string(args.plantedFault));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (silent) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    std::perror("monkey: execv");
    std::_Exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    std::perror("monkey: fork");
    std::exit(2);
  }
  bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  *failedAt = events;
  long at = 0;
  if (std::ifstream in(failureFile); in >> at) *failedAt = std::min(at, events);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::remove(failureFile, ignored);
  return passed;
}

int RunParent(const Arguments& args) {
  long failedAt = 0;
  if (RunChild(args, args.events, false, false, &failedAt)) return 0;
  std::printf("monkey: seed %llu failed in event %ld; looking for the shortest failing prefix\n",
              static_cast<unsigned long long>(args.seed), failedAt);
  // The stream is the same for every prefix, so a prefix fails once it
  // reaches the fault: the shortest is between the last that passed and
  // the first that failed.
  long passing = 0;
  long failing = failedAt;
  while (failing - passing > 1) {
    long middle = passing + (failing - passing) / 2;
    long at = 0;
    if (RunChild(args, middle, false, true, &at))
      passing = middle;
    else
      failing = std::min(middle, at);
  }
  std::printf("monkey: the shortest failing prefix of seed %llu has %ld events:\n",
              static_cast<unsigned long long>(args.seed), failing);
  Arguments quiet = args;
  quiet.quiet = true;
  long at = 0;
  if (RunChild(quiet, failing, true, false, &at))
    std::printf("monkey: that prefix passed when run again: the fault does not come back the same way\n");
  std::printf("monkey: replay with: monkey --seed %llu --events %ld\n",
              static_cast<unsigned long long>(args.seed), failing);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ReadArguments(argc, argv, &args) || args.events < 0) {
    std::fprintf(stderr, "usage: monkey --seed S --events N [--quiet] [--plant-fault K]\n");
    return 2;
  }
  if (!args.child) return RunParent(args);
  if (args.folder.empty()) {
    std::fprintf(stderr, "monkey: --child needs --folder\n");
    return 2;
  }
  monkey::RunOptions options;
  options.seed = args.seed;
  options.events = args.events;
  options.quiet = args.quiet;
  options.list = args.list;
  options.folder = args.folder;
  options.failureFile = args.failureFile;
  options.plantedFault = args.plantedFault;
  return monkey::RunStream(options);
}
