// Watching another process from outside, through /proc: how much CPU time
// it took and how often its threads slept, and waiting until it rests.
// For the end-to-end tests and the benchmarks, without GoogleTest.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Polls `condition` until it holds or `timeout` has passed.
inline bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The process's CPU time so far, user and system, in clock ticks; -1 when
// it cannot be read.
inline long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t nameEnd = text.rfind(')');  // the command name may hold spaces
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(text.substr(nameEnd + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() < 13) return -1;
  return std::stol(values[11]) + std::stol(values[12]);  // utime and stime, fields 14 and 15
}

// The context switches of all the process's threads so far; -1 when they
// cannot be read. A thread that wakes, for a timer, a poll's timeout or an
// event, adds a voluntary one each time it sleeps again; the involuntary
// ones are its times put off the processor.
enum class Switches { Voluntary, All };
inline long ContextSwitches(pid_t pid, Switches which) {
  long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      bool counted = line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                     (which == Switches::All && line.rfind("nonvoluntary_ctxt_switches:", 0) == 0);
      if (counted) total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return error ? -1 : total;
}

// Waits until the process's context switches of `which` kind have not
// changed for `quiet` on end, or `timeout` has passed; answers whether it
// came to rest.
inline bool WaitUntilQuiet(pid_t pid, Switches which, std::chrono::milliseconds quiet,
                           std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  long last = ContextSwitches(pid, which);
  Clock::time_point since = Clock::now();
  return PollUntil(
      [&] {
        long now = ContextSwitches(pid, which);
        if (now != last) {
          last = now;
          since = Clock::now();
        }
        return Clock::now() - since >= quiet;
      },
      timeout);
}

}  // namespace testing_support
