/*
 * Brings up a private phone session as three child processes and talks to it through command-line
 * tools. The order matters: the bus comes first because the keyboard setting and the keyboard's
 * answers go through it, then the compositor, then squeekboard as its client. Each stage is waited
 * for before the next begins. Start's early returns destroy the half-built server, whose
 * destructor ends whatever was already running. The processes and tools share the environment
 * built by Environment(), to which phoc's own variables are added for phoc alone.
 */
#include "tests/support/phoc_server.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kStartTimeout{20};
constexpr std::chrono::seconds kToolTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};
constexpr const char* kSocketName = "wayland-0";  // phoc's first, in a runtime folder of its own

struct Tool {
  const char* name;
  const char* package;
};
constexpr Tool kTools[] = {{"phoc", "phoc"},
                           {"squeekboard", "squeekboard"},
                           {"dbus-daemon", "dbus-daemon"},
                           {"gsettings", "libglib2.0-bin"},
                           {"gdbus", "libglib2.0-bin"},
                           {"wtype", "wtype"}};

// lstat does not follow links, so a symbolic link to a socket does not count as one.
bool IsSocket(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Gives up as soon as the process has ended instead of sitting out the timeout. The deadline is
// looked at between calls of `ready`, so a slow check can carry the wait past it: one that runs a
// tool may add that tool's ten seconds to the twenty.
bool WaitFor(const std::function<bool()>& ready, ChildProcess& process) {
  Clock::time_point deadline = Clock::now() + kStartTimeout;
  while (!ready()) {
    if (!process.Running() || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The program at `path` through the shell, its output appended to `log`
// (a pipe nobody read would stop it once full).
std::unique_ptr<ChildProcess> SpawnLogged(const std::string& path, const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment, const std::string& log,
                                          std::string* error) {
  SpawnOptions options;
  // The shell takes `path` as $0 and the arguments as "$@", so spaces or quotes in them are not
  // parsed again; just the log's name is part of the script. exec puts the program in the shell's
  // place, so that Running and Signal concern the program itself.
  options.arguments = {"-c", "exec \"$0\" \"$@\" >>'" + log + "' 2>&1", path};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = environment;
  options.captureStderr = false;
  return ChildProcess::Spawn("/bin/sh", options, error);
}

}  // namespace

std::unique_ptr<PhocServer> PhocServer::Start(const std::string& xDisplay, const std::string& folder,
                                              const Output& output, std::string* error) {
  // All tools are looked for before anything starts, so a missing one is named at once and not
  // after a timeout.
  for (const Tool& tool : kTools) {
    if (FindInPath(tool.name).empty()) {
      *error = std::string(tool.name) + " is not installed (Debian package " + tool.package + ")";
      return nullptr;
    }
  }
  // The constructor is private, which rules out make_unique.
  auto server = std::unique_ptr<PhocServer>(new PhocServer());
  server->folder_ = folder;
  server->bus_ = "unix:path=" + folder + "/bus";
  server->socket_ = folder + "/" + kSocketName;
  mkdir((folder + "/home").c_str(), 0700);

  // With --nofork the daemon stays the child that was spawned. Were it to fork, the child would
  // end early and WaitFor would take that for a failure.
  server->busProcess_ = SpawnLogged(FindInPath("dbus-daemon"),
                                    {"--session", "--nofork", "--nopidfile", "--address=" + server->bus_},
                                    server->Environment(), folder + "/bus.log", error);
  if (!server->busProcess_) return nullptr;
  if (!WaitFor([&] { return IsSocket(folder + "/bus"); }, *server->busProcess_)) {
    *error = "the session bus did not come up; see " + folder + "/bus.log";
    return nullptr;
  }
  // squeekboard shows itself for a field only where the phone's setting
  // says the on-screen keyboard is wanted.
  std::string said;
  if (!server->Run("gsettings",
                   {"set", "org.gnome.desktop.a11y.applications", "screen-keyboard-enabled", "true"},
                   &said)) {
    *error =
        "gsettings cannot turn the on-screen keyboard on (Debian package gsettings-desktop-schemas, "
        "dconf-gsettings-backend): " +
        said;
    return nullptr;
  }

  const std::string config = folder + "/phoc.ini";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // phoc reads it. The default output gives "mode=720x1440" and "scale=2", which clients see as
  // 360 by 720 logical units.
  std::ofstream(config) << "[core]\nxwayland=false\n\n[output:X11-1]\nmode=" << output.width << "x"
                        << output.height << "\nscale=" << output.scale << "\n";
  std::vector<std::string> environment = server->Environment();
  // These are for phoc alone: squeekboard and the tools get no DISPLAY and so reach the session
  // through its Wayland socket.
  environment.push_back("DISPLAY=" + xDisplay);
  environment.push_back("WLR_BACKENDS=x11");
  environment.push_back("WLR_RENDERER=pixman");
  server->phoc_ = SpawnLogged(FindInPath("phoc"), {"-C", config}, environment, folder + "/phoc.log", error);
  if (!server->phoc_) return nullptr;
  if (!WaitFor([&] { return IsSocket(server->socket_); }, *server->phoc_)) {
    *error = "phoc did not come up; see " + folder + "/phoc.log";
    return nullptr;
  }

  server->keyboard_ =
      SpawnLogged(FindInPath("squeekboard"), {}, server->Environment(), folder + "/squeekboard.log", error);
  if (!server->keyboard_) return nullptr;
  // Either answer will do, shown or hidden: having a value means that the keyboard is on the bus.
  if (!WaitFor([&] { return server->KeyboardVisible().has_value(); }, *server->keyboard_)) {
    *error = "squeekboard did not answer on the session bus; see " + folder + "/squeekboard.log";
    return nullptr;
  }
  return server;
}

PhocServer::~PhocServer() {
  // Stops in the reverse of the starting order, so clients go before the compositor and the bus
  // goes last. A process that was not started is a null pointer and is skipped, and one that
  // cannot be signalled is not waited for. Each wait lasts at most five seconds.
  for (std::unique_ptr<ChildProcess>* process : {&keyboard_, &phoc_, &busProcess_})
    if (*process && (*process)->Signal(SIGTERM)) (*process)->WaitForExit(kStopTimeout);
}

// The session's own folders, bus and display, nothing of the user's.
std::vector<std::string> PhocServer::Environment() const {
  std::vector<std::string> environment = {"HOME=" + folder_ + "/home",
                                          "XDG_RUNTIME_DIR=" + folder_,
                                          "XDG_CONFIG_HOME=" + folder_ + "/home/.config",
                                          "XDG_CACHE_HOME=" + folder_ + "/home/.cache",
                                          "XDG_STATE_HOME=" + folder_ + "/home/.local/state",
                                          "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                                          std::string("WAYLAND_DISPLAY=") + kSocketName};
  // PATH is the one variable taken over from the test's own environment, since the tools are found
  // through it.
  if (const char* value = std::getenv("PATH")) environment.push_back(std::string("PATH=") + value);
  return environment;
}

bool PhocServer::Run(const std::string& tool, const std::vector<std::string>& arguments,
                     std::string* output) {
  // Its standard output goes where its standard error goes, to be read.
  SpawnOptions options;
  options.arguments = {"-c", "exec \"$0\" \"$@\" 1>&2", FindInPath(tool)};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = Environment();
  // `output` also receives the reason when the spawn itself fails, so callers can report it in
  // either case.
  std::unique_ptr<ChildProcess> process = ChildProcess::Spawn("/bin/sh", options, output);
  if (!process) return false;
  std::optional<ExitStatus> status = process->WaitForExit(kToolTimeout);
  *output = process->Stderr();
  if (!status) *output += "(" + tool + " did not end)";
  // An empty status, from a tool that ran out of time, equals no exit status, so a timeout counts
  // as failure just as a nonzero exit does.
  return status == ExitedWith(0);
}

std::optional<bool> PhocServer::KeyboardVisible() {
  std::string answer;
  if (!Run("gdbus",
           {"call", "--session", "--dest", "sm.puri.OSK0", "--object-path", "/sm/puri/OSK0", "--method",
            "org.freedesktop.DBus.Properties.Get", "sm.puri.OSK0", "Visible"},
           &answer))
    return std::nullopt;
  // gdbus prints the property as a variant, such as "(<true>,)", so the value is searched for with
  // its angle brackets. An answer with neither form counts as none.
  if (answer.find("<true>") != std::string::npos) return true;
  if (answer.find("<false>") != std::string::npos) return false;
  return std::nullopt;
}

bool PhocServer::TypeVirtually(const std::string& text, std::string* error) {
  std::string said;
  // "--" ends wtype's options, so a text such as "-5" is typed and not read as an option.
  if (Run("wtype", {"--", text}, &said)) return true;
  *error = "wtype failed: " + said;
  return false;
}

// Returns what the logs contain, not their paths. The bus's own log is left out; Start's error
// names it when the bus fails.
std::string PhocServer::Logs() const {
  std::ostringstream logs;
  for (const char* name : {"phoc.log", "squeekboard.log"}) {
    std::ifstream file(folder_ + "/" + name);
    logs << "---- " << name << "\n" << file.rdbuf() << "\n";
  }
  return logs.str();
}

}  // namespace testing_support
