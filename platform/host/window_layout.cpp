/*
 * Fits the device screen into a window at a whole scale, and maps window points back to device
 * pixels through the resulting layout.
 */
#include "host/window_layout.h"

#include <algorithm>

namespace host {

std::optional<DevicePoint> WindowLayout::DevicePixelAt(int x, int y) const {
  if (!screen.Contains(x, y)) return std::nullopt;
  return DevicePoint{(x - screen.left) / scale, (y - screen.top) / scale};
}

WindowLayout FitScreen(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight) {
  WindowLayout layout;
  // Whole division rounds down: 320x240 in 1000x700 gives min(3, 2) = 2. A window too small gives
  // 0, raised to 1 because DevicePixelAt divides by it.
  if (deviceWidth > 0 && deviceHeight > 0)
    layout.scale = std::max(1, std::min(windowWidth / deviceWidth, windowHeight / deviceHeight));
  int width = deviceWidth * layout.scale, height = deviceHeight * layout.scale;
  // Centred where it fits; where it does not, from the top left.
  int left = std::max(0, (windowWidth - width) / 2), top = std::max(0, (windowHeight - height) / 2);
  // In that example, {180, 110, 820, 590}.
  layout.screen = {left, top, left + width, top + height};
  return layout;
}

}  // namespace host
