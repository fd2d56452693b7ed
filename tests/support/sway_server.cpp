/*
 * Runs a headless sway as a child process, waits until it can serve clients, and reads its window
 * tree back through swaymsg. Start writes the configuration, chooses the command line by the
 * effective user, spawns the process, then polls until the IPC socket answers and a Wayland socket
 * exists. Views asks for the tree, parses the reply with a small recursive-descent JSON reader and
 * flattens it into a list of windows. Message needs the swaymsg path and the IPC path, which Start
 * therefore stores before its first poll.
 */
#include "tests/support/sway_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The error text in Start spells out the same 10 s, so the two change together.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};
// Used as both user id and group id. The chown of the runtime folder and the setpriv arguments
// must agree on it, or sway could not make its sockets there.
constexpr uid_t kNobody = 65534;

// The test's configuration: no Xwayland, no bar, and a window that asks
// for the front with a valid token gets it when its workspace is on the
// screen (sway's own default only marks it urgent).
constexpr const char* kConfig =
    "xwayland disable\n"
    "focus_on_window_activation smart\n"
    "output HEADLESS-1 resolution 1280x720\n";

// False while nothing exists at the path, which lets Start poll with it. lstat does not follow
// links, so a symbolic link to a socket does not count.
bool IsSocket(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The Wayland socket sway made in `folder`: a socket named wayland-N.
std::string FindWaylandSocket(const std::string& folder) {
  // With the error code passed in, a folder that cannot be opened gives an empty iteration and so
  // an empty result instead of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // The name alone is not enough: a lock file such as wayland-1.lock lies beside the socket
    // wayland-1 and has the same prefix.
    if (name.starts_with("wayland-") && IsSocket(entry.path().string())) return entry.path().string();
  }
  return {};
}

// Runs `path` with `arguments` and this process's environment; its whole
// standard output when it ends with 0.
std::optional<std::string> RunForOutput(const std::string& path, const std::vector<std::string>& arguments) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 puts on its
  // standard output does not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of `words`, which must not change or go away before
  // posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `path` must already name the file; it returns its error
  // number instead of setting errno.
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop, or the pipe would never report its end.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  // The output is drained before waitpid: a child with more output than the pipe holds would block
  // in its write and never exit.
  std::string output;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n > 0) {
      output.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An end by a signal counts as a failure too, and output read so far is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// ---- Just enough JSON for sway's tree ------------------------------------------

struct Json {
  // The kind decides which of the fields below mean something; the others keep their defaults.
  enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<std::string> keys;  // of an object, beside its values
  std::vector<Json> values;       // an array's items or an object's members

  // Any node may be asked: one that is not an object has no keys and gives null. Of duplicate keys
  // the first wins. The pointer leads into this node and lasts only as long as it is unchanged.
  const Json* Member(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

// Each function consumes what it has parsed from the front of `rest_`, and a nullopt from any
// depth ends the whole parse. The reader holds only a view, so the text must outlive it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : rest_(text) {}

  std::optional<Json> Document() {
    std::optional<Json> value = Value();
    Space();
    // Anything but white space after the value fails the document: "{} x" is refused, "{}" with a
    // final new line is not.
    if (!value || !rest_.empty()) return std::nullopt;
    return value;
  }

 private:
  void Space() {
    while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\n' || rest_[0] == '\r' || rest_[0] == '\t'))
      rest_.remove_prefix(1);
  }
  // Consumes the character only on a match, so callers use it both to test for an optional token
  // and to demand a required one.
  bool Take(char c) {
    Space();
    if (rest_.empty() || rest_[0] != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // Does not look at what follows the word. In "[truex]" it takes "true", and the array then fails
  // on the x, which is neither a comma nor a bracket.
  bool Word(std::string_view word) {
    if (!rest_.starts_with(word)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }

  std::optional<Json> Value() {
    Space();
    if (rest_.empty()) return std::nullopt;
    Json value;
    switch (rest_[0]) {
      case '{': return Object();
      case '[': return Array();
      case '"': {
        std::optional<std::string> text = String();
        if (!text) return std::nullopt;
        value.kind = Json::Kind::String;
        value.text = std::move(*text);
        return value;
      }
      case 't':
      case 'f':
        value.kind = Json::Kind::Boolean;
        value.flag = rest_[0] == 't';
        if (!Word(value.flag ? "true" : "false")) return std::nullopt;
        return value;
      case 'n':
        if (!Word("null")) return std::nullopt;
        return value;
      default: {
        // Takes the longest run of characters a number may contain: from "-12.5e3," it takes
        // seven, gives -12500 and leaves the comma. An empty run means no value starts here.
        size_t length = 0;
        while (length < rest_.size() &&
               std::string_view("+-.0123456789eE").find(rest_[length]) != std::string_view::npos)
          ++length;
        if (length == 0) return std::nullopt;
        value.kind = Json::Kind::Number;
        // strtod needs a terminated string, which a view into the document is not, hence the copy.
        value.number = std::strtod(std::string(rest_.substr(0, length)).c_str(), nullptr);
        rest_.remove_prefix(length);
        return value;
      }
    }
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string text;
    // Only an unescaped quote ends the loop, since the escape branch below consumes an escaped one
    // together with its backslash.
    while (!rest_.empty() && rest_[0] != '"') {
      char c = rest_[0];
      rest_.remove_prefix(1);
      if (c != '\\') {
        text += c;
        continue;
      }
      if (rest_.empty()) return std::nullopt;
      char escaped = rest_[0];
      rest_.remove_prefix(1);
      switch (escaped) {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          if (rest_.size() < 4) return std::nullopt;
          uint32_t unit =
              static_cast<uint32_t>(std::strtoul(std::string(rest_.substr(0, 4)).c_str(), nullptr, 16));
          rest_.remove_prefix(4);
          // One UTF-16 unit as UTF-8; the tests' titles need no more.
          if (unit < 0x80) {
            text += static_cast<char>(unit);
          } else if (unit < 0x800) {
            // For example U+00E9: 0xE9 >> 6 is 3 and the low six bits are 0x29, which gives the
            // bytes C3 A9.
            text += static_cast<char>(0xC0 | unit >> 6);
            text += static_cast<char>(0x80 | (unit & 0x3F));
          } else {
            // For example U+20AC: the parts 0x2, 0x02 and 0x2C give the bytes E2 82 AC.
            text += static_cast<char>(0xE0 | unit >> 12);
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
          }
          break;
        }
        // The escaped quote, backslash and slash stand for themselves.
        default: text += escaped; break;
      }
    }
    if (!Take('"')) return std::nullopt;
    return text;
  }

  std::optional<Json> Array() {
    Json value;
    value.kind = Json::Kind::Array;
    Take('[');
    if (Take(']')) return value;
    // A comma demands another value, so "[1,]" fails: Value finds nothing that starts with a
    // bracket like that.
    do {
      std::optional<Json> item = Value();
      if (!item) return std::nullopt;
      value.values.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return value;
  }

  std::optional<Json> Object() {
    Json value;
    value.kind = Json::Kind::Object;
    Take('{');
    if (Take('}')) return value;
    do {
      Space();
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<Json> member = Value();
      if (!member) return std::nullopt;
      // Keys and values grow together, which keeps keys[i] the name of values[i], as Member relies
      // on.
      value.keys.push_back(std::move(*key));
      value.values.push_back(std::move(*member));
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return value;
  }

  std::string_view rest_;
};

// The windows under `node`: the containers with a process.
void CollectViews(const Json& node, std::vector<SwayServer::View>* views) {
  // Nodes without a numeric pid are not listed, but their children are still visited. A window
  // comes before those below it, and tiled children before floating ones.
  const Json* pid = node.Member("pid");
  if (pid && pid->kind == Json::Kind::Number) {
    SwayServer::View view;
    view.pid = static_cast<pid_t>(pid->number);
    if (const Json* appId = node.Member("app_id"); appId && appId->kind == Json::Kind::String)
      view.appId = appId->text;
    if (const Json* name = node.Member("name"); name && name->kind == Json::Kind::String)
      view.title = name->text;
    if (const Json* focused = node.Member("focused")) view.focused = focused->flag;
    views->push_back(std::move(view));
  }
  for (const char* children : {"nodes", "floating_nodes"})
    if (const Json* list = node.Member(children))
      for (const Json& child : list->values) CollectViews(child, views);
}

}  // namespace

std::unique_ptr<SwayServer> SwayServer::Start(const std::string& runtimeDir, std::string* error) {
  std::string sway = FindInPath("sway");
  std::string swaymsg = FindInPath("swaymsg");
  if (sway.empty() || swaymsg.empty()) {
    *error = "sway is not installed (Debian package sway)";
    return nullptr;
  }
  const std::string config = runtimeDir + "/sway.config";
  {
    std::ofstream file(config);
    file << kConfig;
    // The flush reports a failed open as well as a failed write, and the scope closes the file
    // before sway reads it.
    if (!file.flush()) {
      *error = "cannot write sway's configuration";
      return nullptr;
    }
  }
  SpawnOptions options;
  std::string path = sway;
  options.arguments = {"-c", config};
  if (geteuid() == 0) {
    std::string setpriv = FindInPath("setpriv");
    if (setpriv.empty()) {
      *error = "sway does not run as root, and setpriv (util-linux) is missing to run it as nobody";
      return nullptr;
    }
    if (chown(runtimeDir.c_str(), kNobody, kNobody) != 0) {
      *error = "cannot hand sway's runtime folder to nobody";
      return nullptr;
    }
    // setpriv replaces itself with sway, so the child's process id, and with it the signals sent
    // later, belong to sway. The "--" keeps "-c" from being read as an option of setpriv.
    path = setpriv;
    options.arguments = {"--reuid=" + std::to_string(kNobody),
                         "--regid=" + std::to_string(kNobody),
                         "--clear-groups",
                         "--",
                         sway,
                         "-c",
                         config};
  }
  auto server = std::unique_ptr<SwayServer>(new SwayServer());
  server->swaymsg_ = swaymsg;
  // Sway gets this path as SWAYSOCK and swaymsg gets it with -s, so both meet at a known place.
  server->ipcSocket_ = runtimeDir + "/sway-ipc.sock";
  options.environment = {
      "XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + runtimeDir,  "SWAYSOCK=" + server->ipcSocket_,
      "WLR_BACKENDS=headless",         "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
  if (const char* value = std::getenv("PATH")) options.environment.push_back(std::string("PATH=") + value);
  server->process_ = ChildProcess::Spawn(path, options, error);
  if (!server->process_) return nullptr;

  Clock::time_point deadline = Clock::now() + kStartTimeout;
  for (;;) {
    // Checked first in each round, so a sway that dies at once is reported with its own messages
    // instead of after the full wait.
    if (!server->process_->Running()) {
      *error = "sway ended at its start: " + server->process_->Stderr();
      return nullptr;
    }
    // The cheap file test spares a swaymsg process per round while there is no socket yet; the
    // answered request then shows that sway serves it.
    if (IsSocket(server->ipcSocket_) && server->Message({"-t", "get_version"})) {
      server->socket_ = FindWaylandSocket(runtimeDir);
      // Without a Wayland socket the loop goes on, so a returned server has a non-empty `socket_`.
      if (!server->socket_.empty()) return server;
    }
    if (Clock::now() >= deadline) {
      *error = "sway did not answer on its IPC socket within 10 s: " + server->process_->Stderr();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

SwayServer::~SwayServer() {
  // `process_` is null when the spawn failed and Start drops the half-made server.
  if (process_ && process_->Signal(SIGTERM)) process_->WaitForExit(kStopTimeout);
}

std::optional<std::string> SwayServer::Message(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"-s", ipcSocket_};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunForOutput(swaymsg_, all);
}

std::optional<std::vector<SwayServer::View>> SwayServer::Views() const {
  // With -r swaymsg prints the reply as raw JSON, not in its form for people.
  std::optional<std::string> tree = Message({"-r", "-t", "get_tree"});
  if (!tree) return std::nullopt;
  std::optional<Json> root = JsonReader(*tree).Document();
  if (!root) return std::nullopt;
  std::vector<View> views;
  CollectViews(*root, &views);
  return views;
}

std::vector<SwayServer::View> ViewsOf(const std::vector<SwayServer::View>& views, pid_t pid) {
  std::vector<SwayServer::View> of;
  for (const SwayServer::View& view : views)
    if (view.pid == pid) of.push_back(view);
  return of;
}

}  // namespace testing_support
