// Runs a program as the child of a small process of its own and says how
// much memory it held at its peak and how long it ran. A child that the
// benchmark's runner started itself would count the runner's resident
// memory too: the kernel keeps, as a process's peak, that of the memory
// it replaced at its exec, which for a child made by posix_spawn (or
// vfork) is its parent's. This process's memory is less than any program
// measured holds.
//
//   peak_run FILE PROGRAM [ARGUMENT...]
//
// Writes "KIB MILLISECONDS" to FILE (the child's ru_maxrss and its time
// from the spawn to its end) and ends with the program's status, or with
// 128 + N when signal N ended it; 127 when it could not be started.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double Milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_run FILE PROGRAM [ARGUMENT...]\n");
    return 127;
  }
  const double start = Milliseconds();
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "peak_run: cannot start %s: %s\n", argv[2], std::strerror(spawned));
    return 127;
  }
  int status = 0;
  struct rusage usage = {};
  pid_t ended;
  while ((ended = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  const double end = Milliseconds();
  if (ended < 0) {
    std::fprintf(stderr, "peak_run: cannot wait for %s: %s\n", argv[2], std::strerror(errno));
    return 127;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out || std::fprintf(out, "%ld %.3f\n", usage.ru_maxrss, end - start) < 0 || std::fclose(out) != 0) {
    std::fprintf(stderr, "peak_run: cannot write %s\n", argv[1]);
    return 127;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
