// The device screen's place in a host window of any size.
#include "host/window_layout.h"

#include <gtest/gtest.h>

namespace {

using host::DevicePoint;
using host::FitScreen;
using host::WindowLayout;

// The scale is the smaller of the two whole quotients, but at least 1, and half of what is left
// over goes before the screen. For 800 x 600 that is min(800 / 240, 600 / 320) = min(3, 1) = 1,
// with the origin at (560 / 2, 280 / 2) = (280, 140).
TEST(WindowLayout, FitsTheLargestWholeScaleCentred) {
  struct Case {
    const char* name;
    int deviceWidth, deviceHeight, windowWidth, windowHeight;
    int scale;
    gdi::Rect screen;
  };
  // One spare pixel halves to 0, and a window smaller than the screen leaves the origin at 0
  // instead of going negative.
  const Case cases[] = {
      {"the asked size", 240, 320, 240, 320, 1, {0, 0, 240, 320}},
      {"the asked size at scale 2", 240, 320, 480, 640, 2, {0, 0, 480, 640}},
      {"a phone's panel: the width decides", 240, 320, 720, 1440, 3, {0, 240, 720, 1200}},
      {"wider than tall: still portrait", 240, 320, 1440, 720, 2, {480, 40, 960, 680}},
      {"a desktop's tile", 240, 320, 800, 600, 1, {280, 140, 520, 460}},
      {"landscape in a tall window", 320, 240, 720, 1440, 2, {40, 480, 680, 960}},
      {"one pixel over: the margin goes right and below", 240, 320, 241, 321, 1, {0, 0, 240, 320}},
      {"smaller than the screen: cut from the top left", 240, 320, 200, 100, 1, {0, 0, 240, 320}},
      {"no window yet", 240, 320, 0, 0, 1, {0, 0, 240, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLayout layout = FitScreen(c.deviceWidth, c.deviceHeight, c.windowWidth, c.windowHeight);
    EXPECT_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.screen, c.screen);
  }
}

// A tap loses the origin and is divided by the scale: (719, 1199) gives 719 / 3 = 239 and 959 / 3
// = 319. The tap at x = -1 needs a range check before the division, because -1 / 3 is 0 in C++ and
// would hit the first column.
TEST(WindowLayout, TapsMapThroughTheSameTransformAndTheMarginsGoNowhere) {
  const WindowLayout layout = FitScreen(240, 320, 720, 1440);  // scale 3 from (0, 240)
  struct Case {
    const char* name;
    int x, y;
    std::optional<DevicePoint> device;
  };
  const Case cases[] = {
      {"the top margin's last row", 10, 239, std::nullopt},
      {"the screen's first pixel", 0, 240, DevicePoint{0, 0}},
      {"the same device pixel's last window pixel", 2, 242, DevicePoint{0, 0}},
      {"the next device pixel", 3, 243, DevicePoint{1, 1}},
      {"the screen's last pixel", 719, 1199, DevicePoint{239, 319}},
      {"the bottom margin's first row", 719, 1200, std::nullopt},
      {"left of the window", -1, 500, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout.DevicePixelAt(c.x, c.y), c.device);
  }
}

TEST(WindowLayout, ADeviceAreaCoversItsScaledWindowPixels) {
  const WindowLayout layout = FitScreen(240, 320, 1440, 720);  // scale 2 from (480, 40)
  EXPECT_EQ(layout.OnWindow({0, 0, 240, 320}), layout.screen);
  // Right and bottom edges are exclusive and scale like the others: 480 + 11 * 2 = 502 and 40 + 22
  // * 2 = 84.
  EXPECT_EQ(layout.OnWindow({10, 20, 11, 22}), (gdi::Rect{500, 80, 502, 84}));
}

}  // namespace
