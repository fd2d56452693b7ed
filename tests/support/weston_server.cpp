/*
 * Runs Weston as a child process and waits until its Wayland socket appears in the runtime folder.
 * Start turns the Output settings into command-line arguments, spawns the process and polls for
 * the socket file, giving up early when the process ends. The socket's path follows from the fixed
 * name on the command line, so nothing is read back from Weston. Kill and the destructor signal
 * the process and then wait a bounded time.
 */
#include "tests/support/weston_server.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The error text in Start repeats this as 10 s; change both together.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};
constexpr const char* kSocketName = "tarnel-e2e";

bool IsSocket(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::unique_ptr<WestonServer> WestonServer::Start(const std::string& xDisplay, const std::string& runtimeDir,
                                                  const Output& output, std::string* error) {
  std::string path = FindInPath("weston");
  if (path.empty()) {
    *error = "weston is not installed (Debian package weston)";
    return nullptr;
  }
  SpawnOptions options;
  // The kiosk shell maps no window on an output without a seat: the
  // headless backend goes with the desktop shell.
  const char* backend = output.headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so";
  // Chosen by the same flag as the backend, so the two cannot be combined wrongly.
  const char* shell = output.headless ? "--shell=desktop-shell.so" : "--shell=kiosk-shell.so";
  options.arguments = {backend,
                       shell,
                       std::string("--socket=") + kSocketName,
                       "--width=" + std::to_string(output.width),
                       "--height=" + std::to_string(output.height),
                       "--scale=" + std::to_string(output.scale),
                       "--idle-time=0",
                       "--no-config",
                       "--log=" + runtimeDir + "/weston.log"};
  if (output.pixman) options.arguments.push_back("--use-pixman");
  options.environment = {"DISPLAY=" + xDisplay, "XDG_RUNTIME_DIR=" + runtimeDir};
  if (const char* value = std::getenv("PATH")) options.environment.push_back(std::string("PATH=") + value);
  options.captureStderr = false;  // it logs to its file
  auto server = std::unique_ptr<WestonServer>(new WestonServer());
  server->process_ = ChildProcess::Spawn(path, options, error);
  if (!server->process_) return nullptr;
  // Weston makes the socket named by --socket inside XDG_RUNTIME_DIR, and both values are the ones
  // passed above.
  server->socket_ = runtimeDir + "/" + kSocketName;

  Clock::time_point deadline = Clock::now() + kStartTimeout;
  while (!IsSocket(server->socket_)) {
    if (!server->process_->Running()) {
      *error = "weston ended at its start; see " + runtimeDir + "/weston.log";
      return nullptr;
    }
    if (Clock::now() >= deadline) {
      *error = "weston made no socket within 10 s";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return server;
}

bool WestonServer::Kill() {
  if (!process_->Signal(SIGKILL)) return false;
  // An empty result means that Weston had not gone within the stop timeout, which gives false as
  // well.
  return process_->WaitForExit(kStopTimeout).has_value();
}

WestonServer::~WestonServer() {
  if (process_ && process_->Signal(SIGTERM)) process_->WaitForExit(kStopTimeout);
}

}  // namespace testing_support
