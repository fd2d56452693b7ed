#include "host/wayland/buffer_painter.h"

#include <algorithm>

namespace host {

namespace {

void FillMargins(const WindowLayout& layout, uint32_t margin, BufferPicture& target) {
  const gdi::Rect& s = layout.screen;
  for (int y = 0; y < target.height; ++y) {
    uint32_t* row = target.pixels + static_cast<size_t>(y) * target.width;
    if (y < s.top || y >= s.bottom) {
      std::fill(row, row + target.width, margin);
      continue;
    }
    std::fill(row, row + std::clamp(s.left, 0, target.width), margin);
    if (s.right < target.width) std::fill(row + std::max(0, s.right), row + target.width, margin);
  }
}

// Each device pixel of `area` as a square of scale x scale buffer pixels,
// cut at the buffer's edges.
void CopyScaled(const DevicePicture& device, const WindowLayout& layout, const gdi::Rect& area,
                BufferPicture& target) {
  const int scale = layout.scale;
  gdi::Rect shown = gdi::Intersect(area, {0, 0, device.width, device.height});
  for (int y = shown.top; y < shown.bottom; ++y) {
    const uint32_t* source = device.pixels.data() + static_cast<size_t>(y) * device.width;
    for (int sy = 0; sy < scale; ++sy) {
      int by = layout.screen.top + y * scale + sy;
      if (by >= target.height) return;
      uint32_t* row = target.pixels + static_cast<size_t>(by) * target.width;
      for (int x = shown.left; x < shown.right; ++x) {
        int bx = layout.screen.left + x * scale;
        if (bx >= target.width) break;
        std::fill(row + bx, row + std::min(bx + scale, target.width), source[x]);
      }
    }
  }
}

}  // namespace

void PaintBuffer(const DevicePicture& device, const WindowLayout& layout, uint32_t margin,
                 const gdi::Rect& changed, BufferPicture& target, std::span<BufferPicture* const> others) {
  if (target.staleWhole) {
    FillMargins(layout, margin, target);
    CopyScaled(device, layout, {0, 0, device.width, device.height}, target);
  } else {
    CopyScaled(device, layout, gdi::Union(target.stale, changed), target);
  }
  target.stale = {};
  target.staleWhole = false;
  for (BufferPicture* other : others)
    if (other != &target) other->stale = gdi::Union(other->stale, changed);
}

}  // namespace host
