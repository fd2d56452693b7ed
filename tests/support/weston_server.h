// A Weston compositor for end-to-end tests, on its X11 backend: Weston's
// output is a window on an X display of the test's own, whose pixels the
// test reads like any window's. (Weston's headless backend offers no seat,
// and SDL 2.26 crashes inside SDL_InitSubSystem on it.) The kiosk shell
// shows every window full screen on the output, as a phone's compositor
// does.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace testing_support {

class WestonServer {
 public:
  // The output in logical pixels and the scale of its buffer: 360 x 720 at
  // scale 2 is a phone's 720 x 1440 panel.
  struct Output {
    int width = 360;
    int height = 720;
    int scale = 2;
    // Weston's CPU renderer, which reads a client's shared-memory buffer
    // until the next one comes (its GL renderer copies it and gives it
    // back at once).
    bool pixman = false;
    // Weston's headless backend instead: no output window, and no seat;
    // with the desktop shell, as the kiosk shell shows no window there.
    bool headless = false;
  };

  // Starts Weston on the X display `xDisplay` with its socket in
  // `runtimeDir` (a private folder) and waits until it takes clients. Null
  // with a reason in `error` when weston is missing or does not come up.
  static std::unique_ptr<WestonServer> Start(const std::string& xDisplay, const std::string& runtimeDir,
                                             const Output& output, std::string* error);
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  // Kills Weston with SIGKILL, as a crash ends it, and waits until it has
  // gone; false when it had ended already.
  bool Kill();

  // The socket's full path, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }
  // The X11 class of the window that shows Weston's output.
  static constexpr const char* kOutputWindowClass = "Weston Compositor";

 private:
  WestonServer() = default;

  std::unique_ptr<ChildProcess> process_;
  std::string socket_;
};

}  // namespace testing_support
