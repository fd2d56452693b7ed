/*
 * Runs cage as a child process for a test and reports it ready once its socket shows up in the
 * runtime folder. KioskUser::Find settles first which user to run as; an empty setpriv then tells
 * Own and Spawn that no change of user is needed. CageServer::Start spawns cage through that user
 * and polls the folder until a socket appears, cage ends or the time runs out.
 */
#include "tests/support/cage_server.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The timeout message in Start spells out this value as 10 s, so the two change together.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};
constexpr const char* kUnprivilegedUser = "nobody";

bool IsSocket(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The socket cage made in the runtime folder: it takes the first free
// wayland-N name.
std::string FindSocket(const std::string& runtimeDir) {
  // With the error code, a folder that cannot be opened yields no entries instead of an exception,
  // so it counts as no socket yet.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, ignored)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("wayland-") && !name.ends_with(".lock") && IsSocket(entry.path().string()))
      return entry.path().string();
  }
  return {};
}

}  // namespace

std::optional<KioskUser> KioskUser::Find(std::string* error) {
  KioskUser user;
  user.uid = geteuid();
  user.gid = getegid();
  // Leaves setpriv empty, which makes Own succeed without a chown and Spawn start the program
  // directly.
  if (user.uid != 0) return user;
  const passwd* entry = getpwnam(kUnprivilegedUser);
  if (!entry || entry->pw_uid == 0) {
    *error = std::string("cage refuses root, and there is no user ") + kUnprivilegedUser + " to run it as";
    return std::nullopt;
  }
  user.setpriv = FindInPath("setpriv");
  if (user.setpriv.empty()) {
    *error =
        "cage refuses root, and setpriv (Debian package util-linux) is missing to run it as another user";
    return std::nullopt;
  }
  user.uid = entry->pw_uid;
  user.gid = entry->pw_gid;
  return user;
}

bool KioskUser::Own(const std::string& path) const {
  return setpriv.empty() || chown(path.c_str(), uid, gid) == 0;
}

std::unique_ptr<ChildProcess> KioskUser::Spawn(const std::string& path, SpawnOptions options,
                                               std::string* error) const {
  if (setpriv.empty()) return ChildProcess::Spawn(path, options, error);
  // For uid and gid 65534 the command becomes setpriv --reuid=65534 --regid=65534 --clear-groups
  // -- path, then the program's own arguments. The "--" keeps setpriv from reading those as its
  // options. It execs the program in place, so the child's pid and process group become the
  // program's.
  std::vector<std::string> arguments = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                        "--clear-groups", "--", path};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  options.arguments = std::move(arguments);
  return ChildProcess::Spawn(setpriv, options, error);
}

std::unique_ptr<CageServer> CageServer::Start(const std::string& xDisplay, const std::string& runtimeDir,
                                              const KioskUser& user, std::string* error) {
  std::string path = FindInPath("cage");
  if (path.empty()) {
    *error = "cage is not installed (Debian package cage)";
    return nullptr;
  }
  std::string sleep = FindInPath("sleep");
  // Cage 0.1.4 starts Xwayland at its start and ends when it cannot.
  if (!std::filesystem::exists("/usr/bin/Xwayland")) {
    *error = "cage needs Xwayland (Debian package xwayland)";
    return nullptr;
  }
  SpawnOptions options;
  options.arguments = {"--", sleep, "infinity"};
  options.environment = {"DISPLAY=" + xDisplay, "XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + runtimeDir,
                         "WLR_BACKENDS=x11", "WLR_RENDERER=pixman"};
  // The child inherits nothing, so PATH has to be handed on explicitly.
  if (const char* value = std::getenv("PATH")) options.environment.push_back(std::string("PATH=") + value);
  auto server = std::unique_ptr<CageServer>(new CageServer());
  // The server owns the process from here, so every early return below also ends cage.
  server->process_ = user.Spawn(path, options, error);
  if (!server->process_) return nullptr;

  Clock::time_point deadline = Clock::now() + kStartTimeout;
  while ((server->socket_ = FindSocket(runtimeDir)).empty()) {
    if (!server->process_->Running()) {
      *error = "cage ended at its start: " + server->process_->Stderr();
      return nullptr;
    }
    if (Clock::now() >= deadline) {
      *error = "cage made no socket within 10 s: " + server->process_->Stderr();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return server;
}

CageServer::~CageServer() {
  // Cage leaves its application running at its end; the two share the
  // process group the compositor was started in.
  if (!process_ || !process_->Running()) return;
  // The negative pid addresses the whole group, whose id is the child's pid, so the waiting sleep
  // gets the signal too.
  kill(-process_->pid(), SIGTERM);
  // If cage outlasts this wait, destroying process_ afterwards sends SIGKILL to the group.
  process_->WaitForExit(kStopTimeout);
}

}  // namespace testing_support
