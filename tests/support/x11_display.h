// An X display for end-to-end tests: an Xvfb server of the test's own and
// a client connection that looks at the windows on it the way a window
// manager or a screenshot tool would.
//
// Xlib stays inside x11_display.cpp: its macros (None, Bool, Status,
// Expose, ...) would collide with the test framework and the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

// An X window id.
using XWindowId = unsigned long;

// Where a window is on the root window, and whether it can be seen.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// A window's pixels as 0x00RRGGBB, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An Xvfb on a free display number that it picks itself (-displayfd),
// with no TCP listener and no server reset between clients. Ends with the
// object.
class XvfbServer {
 public:
  // Starts the server and waits until it takes clients. Null with a reason
  // in `error` when Xvfb is missing or reports no display in time.
  static std::unique_ptr<XvfbServer> Start(std::string* error);
  // The same with a screen of width x height pixels, such as a phone's
  // 720 x 1440 for a window manager that makes every window full screen.
  static std::unique_ptr<XvfbServer> Start(int width, int height, std::string* error);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name for DISPLAY, such as ":3".
  const std::string& display() const { return display_; }

 private:
  XvfbServer() = default;

  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

class X11Client {
 public:
  // Connects to `display`. X errors of later requests do not end the
  // process: the call that caused one answers its failure value.
  static std::unique_ptr<X11Client> Connect(const std::string& display, std::string* error);
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  XWindowId root() const;

  // Every window in the tree whose WM_CLASS has this class part.
  std::vector<XWindowId> FindWindowsByClass(std::string_view className);
  // The instance and class parts of WM_CLASS.
  std::optional<std::pair<std::string, std::string>> WindowClass(XWindowId window);
  // _NET_WM_NAME in UTF-8, else WM_NAME.
  std::optional<std::string> Title(XWindowId window);
  std::optional<WindowGeometry> Geometry(XWindowId window);
  // The window's contents as the server has them now.
  std::optional<Image> Capture(XWindowId window);

  // Asks the window to close the way a window manager does; false when the
  // window does not take WM_DELETE_WINDOW or does not exist.
  bool SendDeleteWindow(XWindowId window);
  // Gives the window a size of the window system's choosing at the
  // screen's top left corner, as a tiling desktop or a phone's compositor
  // does, whatever the window asked for.
  bool ImposeGeometry(XWindowId window, int width, int height);
  // Destroys another client's window, as `xdotool windowclose` does.
  bool DestroyWindow(XWindowId window);

  // Input as the server's own keyboard and mouse give it (the XTEST
  // extension): each call first raises `window` and gives it the input
  // focus, and returns once the server has sent the events on. False when
  // the server has no XTEST, the key is on no key of the keyboard or the
  // window is gone.
  //
  // Presses and releases the key of a keysym named as in
  // <X11/keysymdef.h> without its XK_: "Return", "F1", "Right", "5". Only
  // keysyms that need no Shift.
  bool PressKey(XWindowId window, std::string_view keysymName);
  // Only presses the key (down) or only releases it (up), for a key held.
  bool HoldKey(XWindowId window, std::string_view keysymName, bool down);
  // The same with the left Shift held down around the key, for the keysyms
  // that need it: "A", "underscore".
  bool PressShiftedKey(XWindowId window, std::string_view keysymName);
  // Moves the pointer to (x, y) of the window and clicks the left button.
  bool Click(XWindowId window, int x, int y);
  // Only moves the pointer there.
  bool MovePointer(XWindowId window, int x, int y);

  // Whether a client manages the root window's children: it redirects
  // their mapping and configuring, as a window manager does once it runs.
  bool WindowManagerRuns();

  // The children of the root window, bottom-most first.
  std::vector<XWindowId> StackingOrder();

  // Maps a plain window of this client's own at `where`, on top of the
  // others.
  std::optional<XWindowId> MapOwnWindow(const WindowGeometry& where);

  // From now on records the windows that other clients create on the root
  // window.
  void WatchCreatedWindows();
  // The windows created since WatchCreatedWindows or the last call, up to
  // everything the server did before this call.
  std::vector<XWindowId> TakeCreatedWindows();

 private:
  X11Client() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support
