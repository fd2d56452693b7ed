// Where the device screen sits in the host window: at the largest whole
// scale that fits the window's pixels, centred, with margins around it.
// The window system may give the window any size (phones and tiling
// desktops maximise every window); the screen keeps its own orientation
// whatever the window's shape, as only the rotation key turns it.
#pragma once

#include <optional>

#include "gdi/rect.h"

namespace host {

struct DevicePoint {
  int x = 0;
  int y = 0;
  bool operator==(const DevicePoint&) const = default;
};

struct WindowLayout {
  int scale = 1;
  // The device screen's pixels on the window, in window pixels.
  gdi::Rect screen;

  bool operator==(const WindowLayout&) const = default;

  // The device pixel under a window pixel; nothing in the margins.
  std::optional<DevicePoint> DevicePixelAt(int x, int y) const;
  // The window pixels that show a device area.
  gdi::Rect OnWindow(const gdi::Rect& device) const {
    return {screen.left + device.left * scale, screen.top + device.top * scale,
            screen.left + device.right * scale, screen.top + device.bottom * scale};
  }
};

// The layout of a device screen of deviceWidth x deviceHeight in a window
// of windowWidth x windowHeight pixels. A window smaller than the screen
// shows it at scale 1 from its top left corner, cut at the right and
// bottom.
WindowLayout FitScreen(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight);

}  // namespace host
