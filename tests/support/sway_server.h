// A sway compositor for end-to-end tests, on its headless backend with no
// input devices and its CPU renderer: a Wayland session with no display,
// no GPU and no seat devices, as a kiosk or a CI runner has. The test looks
// at the compositor's tree of windows through swaymsg, on sway's own IPC
// socket, and types through a virtual keyboard (wtype) where it needs keys.
//
// sway refuses to start as root: a test run as root runs it as the user
// nobody, whose runtime folder the test's own then becomes (root reaches
// the sockets in it all the same).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

class SwayServer {
 public:
  // A window in sway's tree.
  struct View {
    std::string appId;
    std::string title;
    pid_t pid = 0;
    bool focused = false;
  };

  // Starts sway with a configuration of the test's own and its sockets in
  // `runtimeDir` (a private folder, handed to nobody when the test runs as
  // root), and waits until it answers on its IPC socket. Null with a
  // reason in `error` when sway or swaymsg is missing or does not come up.
  static std::unique_ptr<SwayServer> Start(const std::string& runtimeDir, std::string* error);
  ~SwayServer();
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  // The Wayland socket's full path, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }

  // Runs swaymsg with `arguments` on this sway; its standard output, or
  // nullopt when it fails.
  std::optional<std::string> Message(const std::vector<std::string>& arguments) const;
  // The windows in the tree (swaymsg -t get_tree), in its order; nullopt
  // when sway does not answer.
  std::optional<std::vector<View>> Views() const;

 private:
  SwayServer() = default;

  std::unique_ptr<ChildProcess> process_;
  std::string swaymsg_;
  std::string ipcSocket_;
  std::string socket_;
};

// The windows of `views` whose process is `pid`.
std::vector<SwayServer::View> ViewsOf(const std::vector<SwayServer::View>& views, pid_t pid);

}  // namespace testing_support
