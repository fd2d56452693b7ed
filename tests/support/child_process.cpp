#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose both ends close on exec; -1 in both when it failed.
struct Pipe {
  int read = -1;
  int write = -1;

  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
};

std::vector<char*> PointersOf(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(pid_t parent, const char* path, char* const* argv, char* const* envp, int devNull,
                            int stderrFd, int passFd, int execErrorFd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent is gone already
  // A group of its own, so that the children it makes end with it.
  setpgid(0, 0);
  dup2(devNull, STDIN_FILENO);
  dup2(devNull, STDOUT_FILENO);
  dup2(stderrFd, STDERR_FILENO);
  if (passFd >= 0) fcntl(passFd, F_SETFD, 0);
  // A child starts with the signals as a fresh process has them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGCHLD}) sigaction(signal, &byDefault, nullptr);
  execve(path, argv, envp);
  int error = errno;
  ssize_t ignored = write(execErrorFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

std::unique_ptr<ChildProcess> Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return nullptr;
}

}  // namespace

std::string Describe(const ExitStatus& status) {
  std::ostringstream out;
  if (status.exited)
    out << "exit code " << status.code;
  else
    out << "signal " << status.signal << " (" << strsignal(status.signal) << ")";
  return out.str();
}

ExitStatus ExitedWith(int code) { return ExitStatus{true, code, 0}; }

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::string& path, const SpawnOptions& options,
                                                  std::string* error) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = options.environment;
  std::vector<char*> argv = PointersOf(arguments);
  std::vector<char*> envp = PointersOf(environment);

  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return Fail(error, std::string("cannot open /dev/null: ") + std::strerror(errno));
  Pipe stderrPipe;
  Pipe execError;
  if ((options.captureStderr && !stderrPipe.Open()) || !execError.Open()) {
    close(devNull);
    return Fail(error, std::string("cannot make a pipe: ") + std::strerror(errno));
  }

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0)
    ExecChild(parent, path.c_str(), argv.data(), envp.data(), devNull,
              options.captureStderr ? stderrPipe.write : devNull, options.passFd, execError.write);
  close(devNull);
  if (pid < 0) return Fail(error, std::string("cannot fork: ") + std::strerror(errno));
  setpgid(pid, pid);  // as the child does, whichever comes first
  stderrPipe.CloseWrite();
  execError.CloseWrite();

  auto child = std::unique_ptr<ChildProcess>(new ChildProcess());
  child->pid_ = pid;
  // The pipe ends without a word when exec succeeded.
  int execErrno = 0;
  ssize_t got;
  do got = read(execError.read, &execErrno, sizeof execErrno);
  while (got < 0 && errno == EINTR);
  // On failure the child's destructor reaps it.
  if (got == sizeof execErrno) return Fail(error, "cannot run " + path + ": " + std::strerror(execErrno));
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage.
  child->pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (child->pidFd_ < 0) return Fail(error, std::string("cannot watch the child: ") + std::strerror(errno));
  if (options.captureStderr) {
    child->stderrFd_ = stderrPipe.read;
    stderrPipe.read = -1;
    fcntl(child->stderrFd_, F_SETFL, O_NONBLOCK);
  }
  return child;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGKILL);  // the group id stays the child's until it is reaped
    kill(pid_, SIGKILL);
    int ignored;
    while (waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidFd_ >= 0) close(pidFd_);
  if (stderrFd_ >= 0) close(stderrFd_);
}

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd fds[2] = {{pidFd_, POLLIN, 0}, {stderrFd_, POLLIN, 0}};
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    int ready = poll(fds, stderrFd_ >= 0 ? 2 : 1, static_cast<int>(std::max<long>(0, left.count())));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0 && fds[1].revents) DrainStderr();
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      int raw = 0;
      while (waitpid(pid_, &raw, 0) < 0)
        if (errno != EINTR) return std::nullopt;
      status_ = WIFEXITED(raw) ? ExitedWith(WEXITSTATUS(raw)) : ExitStatus{false, 0, WTERMSIG(raw)};
      DrainStderr();
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

bool ChildProcess::Signal(int signal) { return !status_ && kill(pid_, signal) == 0; }

const std::string& ChildProcess::Stderr() {
  DrainStderr();
  return stderr_;
}

// Reads what is in the pipe now; closes it at its end, so that a child that
// closed its standard error does not wake every poll.
void ChildProcess::DrainStderr() {
  while (stderrFd_ >= 0) {
    char buffer[4096];
    ssize_t got = read(stderrFd_, buffer, sizeof buffer);
    if (got > 0) {
      stderr_.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      close(stderrFd_);
      stderrFd_ = -1;
    }
    return;
  }
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace testing_support
