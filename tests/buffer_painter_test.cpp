// The Wayland screen's frames into its two buffers: whichever buffer a
// frame goes into, and in whatever turn, it then holds the whole device
// screen at its layout with the margins around it, as though drawn anew.
#include "host/wayland/buffer_painter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::BufferPicture;
using host::DevicePicture;

constexpr int kDeviceWidth = 8, kDeviceHeight = 6;
constexpr int kBufferWidth = 21, kBufferHeight = 15;  // scale 2 from (2, 1), a margin all round
constexpr uint32_t kMargin = 0x303030;

// What a buffer shows when drawn anew: the device's pixels at the layout,
// the margins around them.
std::vector<uint32_t> Expected(const std::vector<uint32_t>& device, const host::WindowLayout& layout) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kBufferWidth) * kBufferHeight, kMargin);
  for (int y = 0; y < kBufferHeight; ++y)
    for (int x = 0; x < kBufferWidth; ++x)
      if (std::optional<host::DevicePoint> p = layout.DevicePixelAt(x, y))
        pixels[static_cast<size_t>(y) * kBufferWidth + x] = device[static_cast<size_t>(p->y) * kDeviceWidth + p->x];
  return pixels;
}

TEST(BufferPainter, EveryFrameLeavesItsBufferWholeWhicheverTurnItTakes) {
  struct Frame {
    int buffer;          // 0 or 1
    gdi::Rect changed;  // device pixels painted anew before the frame
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {"one buffer, given back at once each time", {{0, {0, 0, 8, 6}}, {0, {1, 1, 3, 2}}, {0, {5, 4, 8, 6}}}},
      {"two by turns", {{0, {0, 0, 8, 6}}, {1, {0, 0, 8, 6}}, {0, {1, 1, 3, 2}}, {1, {5, 4, 8, 6}}, {0, {2, 0, 3, 6}}}},
      {"one twice, then the other", {{0, {0, 0, 8, 6}}, {1, {0, 0, 1, 1}}, {1, {1, 1, 3, 2}}, {1, {4, 4, 5, 5}},
                                     {0, {6, 0, 8, 1}}}},
      {"nothing changed in a frame", {{0, {0, 0, 8, 6}}, {1, {3, 3, 4, 4}}, {0, {}}, {1, {}}}},
  };
  const host::WindowLayout layout = host::FitScreen(kDeviceWidth, kDeviceHeight, kBufferWidth, kBufferHeight);
  ASSERT_EQ(layout.scale, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> device(static_cast<size_t>(kDeviceWidth) * kDeviceHeight, 0x101010);
    std::vector<uint32_t> storage[2] = {std::vector<uint32_t>(static_cast<size_t>(kBufferWidth) * kBufferHeight, 0xABCDEF),
                                        std::vector<uint32_t>(static_cast<size_t>(kBufferWidth) * kBufferHeight, 0xABCDEF)};
    BufferPicture pictures[2] = {{storage[0].data(), kBufferWidth, kBufferHeight, {}, true},
                                 {storage[1].data(), kBufferWidth, kBufferHeight, {}, true}};
    BufferPicture* const all[] = {&pictures[0], &pictures[1]};
    uint32_t colour = 0x200000;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Frame& f = c.frames[i];
      colour += 0x000911;
      for (int y = f.changed.top; y < f.changed.bottom; ++y)
        for (int x = f.changed.left; x < f.changed.right; ++x) device[static_cast<size_t>(y) * kDeviceWidth + x] = colour;
      host::PaintBuffer(DevicePicture{device, kDeviceWidth, kDeviceHeight}, layout, kMargin, f.changed,
                        pictures[f.buffer], all);
      EXPECT_EQ(storage[f.buffer], Expected(device, layout));
    }
  }
}

// A whole frame at any scale, and where the buffer cuts the screen at its
// right and bottom edges, through a device pixel's square or between two.
TEST(BufferPainter, AWholeFrameFillsTheBufferAtEveryScaleAndCutAtItsEdges) {
  struct Case {
    const char* name;
    int width, height;  // the buffer's
    host::WindowLayout layout;
  };
  const Case cases[] = {
      {"scale 1, no margin", 8, 6, host::FitScreen(kDeviceWidth, kDeviceHeight, 8, 6)},
      {"scale 3 with margins", 27, 20, host::FitScreen(kDeviceWidth, kDeviceHeight, 27, 20)},
      {"scale 1, cut", 5, 4, host::FitScreen(kDeviceWidth, kDeviceHeight, 5, 4)},
      {"scale 2, cut through a square", 12, 9, {2, {1, 0, 17, 12}}},
      {"scale 3, cut through a square", 20, 14, {3, {1, 1, 25, 19}}},
      {"scale 3, cut between squares", 19, 13, {3, {1, 1, 25, 19}}},
  };
  std::vector<uint32_t> device(static_cast<size_t>(kDeviceWidth) * kDeviceHeight);
  for (size_t i = 0; i < device.size(); ++i) device[i] = 0x010203 * static_cast<uint32_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> storage(static_cast<size_t>(c.width) * c.height, 0xABCDEF);
    BufferPicture picture{storage.data(), c.width, c.height, {}, true};
    BufferPicture* const all[] = {&picture};
    host::PaintBuffer(DevicePicture{device, kDeviceWidth, kDeviceHeight}, c.layout, kMargin,
                      {0, 0, kDeviceWidth, kDeviceHeight}, picture, all);
    std::vector<uint32_t> expected(storage.size(), kMargin);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (std::optional<host::DevicePoint> p = c.layout.DevicePixelAt(x, y))
          expected[static_cast<size_t>(y) * c.width + x] =
              device[static_cast<size_t>(p->y) * kDeviceWidth + p->x];
    EXPECT_EQ(storage, expected);
  }
}

}  // namespace
