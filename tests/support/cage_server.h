// Cage, the kiosk compositor, for end-to-end tests: on wlroots' X11
// backend with its CPU renderer, its output a window on an X display of
// the test's own, whose pixels the test reads like any window's. Cage
// shows one application full screen; here that application is a process
// that only waits, and the program under test comes as a client of its
// own, so that the test starts, watches and ends it as it does under
// Weston.
//
// Cage refuses to run as root, so a test that runs as root runs the
// compositor, and the program it shows, as an unprivileged user (nobody),
// in folders that user owns: KioskUser says who and how.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

// The user the kiosk's processes run as: the test's own when it is not
// root, else nobody, through setpriv.
struct KioskUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string setpriv;  // empty when no change of user is needed

  // Finds the user; nullopt with a reason in `error` when the test runs as
  // root and there is no unprivileged user or no setpriv to become it.
  static std::optional<KioskUser> Find(std::string* error);

  // Gives `path` (a folder the test made) to the user.
  bool Own(const std::string& path) const;
  // Starts `path` with `options` as the user: through setpriv when the
  // user is another one.
  std::unique_ptr<ChildProcess> Spawn(const std::string& path, SpawnOptions options,
                                      std::string* error) const;
};

class CageServer {
 public:
  // Starts cage as `user` on the X display `xDisplay` with its socket in
  // `runtimeDir` (a private folder, which the user must own) and waits
  // until it takes clients. Null with a reason in `error` when cage is
  // missing or does not come up.
  static std::unique_ptr<CageServer> Start(const std::string& xDisplay, const std::string& runtimeDir,
                                           const KioskUser& user, std::string* error);
  // Ends cage and the application it holds.
  ~CageServer();
  CageServer(const CageServer&) = delete;
  CageServer& operator=(const CageServer&) = delete;

  // The socket's full path, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }
  // What cage said on its standard error so far.
  const std::string& Log() { return process_->Stderr(); }
  bool Running() { return process_->Running(); }

 private:
  CageServer() = default;

  std::unique_ptr<ChildProcess> process_;
  std::string socket_;
};

}  // namespace testing_support
