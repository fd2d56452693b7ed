// A child process for end-to-end tests: started with exactly the
// environment the test chooses, its standard error captured, waited for
// with a timeout and killed when the test is done with it.
//
// The child runs in a process group of its own. It gets SIGKILL when the
// thread that started it ends, so a test that crashes leaves no program or
// display server behind; a child that is still running when the object
// ends is killed with the processes of its group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// How a child ended: by itself with an exit code, or by a signal.
struct ExitStatus {
  bool exited = false;
  int code = 0;    // when exited
  int signal = 0;  // when not exited

  bool operator==(const ExitStatus&) const = default;
};

// "exit code 0", "signal 9", for test messages.
std::string Describe(const ExitStatus& status);

ExitStatus ExitedWith(int code);

struct SpawnOptions {
  std::vector<std::string> arguments;    // after the program's own name
  std::vector<std::string> environment;  // NAME=value: the child's whole environment
  bool captureStderr = true;             // otherwise it goes to /dev/null
  int passFd = -1;                       // stays open in the child under this number
};

class ChildProcess {
 public:
  // Starts the program at `path` (a path, not looked up in PATH). Answers
  // null with a reason in `error` when it cannot be started, exec included.
  static std::unique_ptr<ChildProcess> Spawn(const std::string& path, const SpawnOptions& options,
                                             std::string* error);

  // Kills a child that is still running and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits at most `timeout` for the child to end; nullopt while it runs.
  // Once it ended, answers the same status again at once.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);

  // True until the child has ended.
  bool Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

  // Sends a signal to a child that has not been reaped yet.
  bool Signal(int signal);

  // What the child wrote on standard error so far; all of it once it ended.
  const std::string& Stderr();

 private:
  ChildProcess() = default;
  void DrainStderr();

  pid_t pid_ = -1;
  int pidFd_ = -1;     // readable once the child has ended
  int stderrFd_ = -1;  // the read end of the child's standard error
  std::optional<ExitStatus> status_;
  std::string stderr_;
};

// The full path of an executable found through PATH, or empty.
std::string FindInPath(const std::string& name);

}  // namespace testing_support
