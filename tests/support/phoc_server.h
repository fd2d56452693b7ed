// A phone's session for end-to-end tests: phoc (the phone shell's
// compositor) on its X11 backend, showing its output as a window on an X
// display of the test's own, with a session bus of its own and squeekboard,
// the phone's on-screen keyboard, which shows itself while a text field of
// a Wayland client has the focus. The test reads the output window's
// pixels, types and taps on it through XTEST, which phoc passes on as its
// seat's input, and types through the compositor's virtual keyboard with
// wtype.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

class PhocServer {
 public:
  // The output in pixels and its scale: a phone's 720 x 1440 panel at 2.
  struct Output {
    int width = 720;
    int height = 1440;
    int scale = 2;
  };

  // Starts the session bus, phoc and squeekboard on the X display
  // `xDisplay`, all of it in `folder` (a private folder: their runtime
  // folder, home and logs), and waits until the compositor takes clients
  // and the keyboard answers on the bus. Null with a reason in `error`
  // when one of them is missing or does not come up.
  static std::unique_ptr<PhocServer> Start(const std::string& xDisplay, const std::string& folder,
                                           const Output& output, std::string* error);
  ~PhocServer();
  PhocServer(const PhocServer&) = delete;
  PhocServer& operator=(const PhocServer&) = delete;

  // The socket's full path, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }

  // Whether the on-screen keyboard shows (its sm.puri.OSK0 Visible
  // property); nullopt when it does not answer.
  std::optional<bool> KeyboardVisible();

  // Types `text` through the compositor's virtual keyboard (wtype), into
  // the client that has the keyboard's focus. False when wtype failed.
  bool TypeVirtually(const std::string& text, std::string* error);

  // Where phoc and squeekboard log.
  std::string Logs() const;

 private:
  PhocServer() = default;
  // Runs a tool of the session (gsettings, gdbus, wtype) to its end; its
  // standard error is kept in `output`.
  bool Run(const std::string& tool, const std::vector<std::string>& arguments, std::string* output);
  std::vector<std::string> Environment() const;

  std::string folder_;
  std::string bus_;  // the session bus's address
  std::string socket_;
  std::unique_ptr<ChildProcess> busProcess_;
  std::unique_ptr<ChildProcess> phoc_;
  std::unique_ptr<ChildProcess> keyboard_;
};

}  // namespace testing_support
