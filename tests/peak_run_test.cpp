// peak_run, which the benchmark's start runs go under: the peak memory it
// writes is the program's own, not that of the process that started it
// (here a test holding much more than the program), and the program's
// status is its own.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef PEAK_RUN
#error "the build gives PEAK_RUN, the path of peak_run"
#endif

extern char** environ;

namespace {

constexpr long kHeldKiB = 96 * 1024;  // what the test holds while the program runs

struct Ran {
  int status = -1;  // peak_run's exit status
  long kib = -1;    // the peak it wrote, -1 when it wrote none
  double milliseconds = -1;
};

// peak_run started the way the benchmark's runner starts programs
// (posix_spawn), with `program` and its arguments.
Ran RunUnderPeakRun(const std::vector<std::string>& program) {
  char folder[] = "/tmp/tarnel-peak-run-XXXXXX";
  EXPECT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/figures";
  std::vector<std::string> argv = {PEAK_RUN, file};
  argv.insert(argv.end(), program.begin(), program.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  Ran ran;
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, PEAK_RUN, nullptr, nullptr, args.data(), environ), 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  if (std::FILE* in = std::fopen(file.c_str(), "r")) {
    if (std::fscanf(in, "%ld %lf", &ran.kib, &ran.milliseconds) != 2) ran.kib = -1;
    std::fclose(in);
  }
  std::filesystem::remove_all(folder);
  return ran;
}

TEST(PeakRun, WritesTheProgramsOwnPeakAndEndsWithItsStatus) {
  // Resident while the programs run: a peak taken from the starter would
  // be at least this.
  std::vector<char> held(static_cast<size_t>(kHeldKiB) * 1024, 1);
  for (size_t i = 0; i < held.size(); i += 4096) held[i] = static_cast<char>(i);
  struct Case {
    const char* name;
    std::vector<std::string> program;
    int status;
    long leastKiB, mostKiB;  // the peak written; -1 for none
  };
  const Case cases[] = {
      {"a small program: its own peak, far below the starter's", {"true"}, 0, 1, kHeldKiB / 3},
      {"a program holding 48 MiB: at least that",
       {"dd", "if=/dev/zero", "of=/dev/null", "bs=48M", "count=1", "status=none"},
       0,
       48 * 1024,
       kHeldKiB},
      {"a status of its own", {"sh", "-c", "exit 3"}, 3, 1, kHeldKiB / 3},
      {"ended by a signal: 128 and its number",
       {"sh", "-c", "kill -TERM $$"},
       128 + SIGTERM,
       1,
       kHeldKiB / 3},
      {"a program that is not there", {"/nonexistent/program"}, 127, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ran ran = RunUnderPeakRun(c.program);
    EXPECT_EQ(ran.status, c.status);
    if (c.leastKiB < 0) {
      EXPECT_EQ(ran.kib, -1);
      continue;
    }
    EXPECT_GE(ran.kib, c.leastKiB);
    EXPECT_LE(ran.kib, c.mostKiB);
    EXPECT_GE(ran.milliseconds, 0);
  }
  EXPECT_EQ(held[4096], static_cast<char>(4096));
}

}  // namespace
