/*
 * Brings one buffer up to the device picture. Device pixel (x, y) becomes a square whose corner is
 * the layout's screen corner plus x and y times the scale. Margins are painted only for a buffer
 * that is stale whole, so a changed layout needs that flag set first; otherwise just the union of
 * old debt and new change is copied.
 */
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
    // Clamped because the screen may start left of the buffer or beyond its right edge; the fill
    // then covers nothing or the whole row.
    std::fill(row, row + std::clamp(s.left, 0, target.width), margin);
    if (s.right < target.width) std::fill(row + std::max(0, s.right), row + target.width, margin);
  }
}

// Each device pixel of `area` as a square of scale x scale buffer pixels,
// cut at the buffer's edges: a device row is widened into its first buffer
// row, which the scale's other rows copy.
void CopyScaled(const DevicePicture& device, const WindowLayout& layout, const gdi::Rect& area,
                BufferPicture& target) {
  const int scale = layout.scale;
  gdi::Rect shown = gdi::Intersect(area, {0, 0, device.width, device.height});
  const int left = layout.screen.left + shown.left * scale;
  const int right = std::min(layout.screen.left + shown.right * scale, target.width);
  if (shown.Empty() || left >= right) return;
  for (int y = shown.top; y < shown.bottom; ++y) {
    const uint32_t* source = device.pixels.data() + static_cast<size_t>(y) * device.width;
    const int top = layout.screen.top + y * scale;
    // Later device rows lie lower still, so nothing more can show.
    if (top >= target.height) return;
    uint32_t* first = target.pixels + static_cast<size_t>(top) * target.width;
    uint32_t* out = first + left;
    // The device pixels whose squares fit whole, then one the edge cuts.
    const int whole = std::min(shown.right, shown.left + (right - left) / scale);
    if (scale == 2) {
      for (int x = shown.left; x < whole; ++x, out += 2) out[0] = out[1] = source[x];
    } else {
      for (int x = shown.left; x < whole; ++x, out += scale) std::fill(out, out + scale, source[x]);
    }
    // At scale 3 with 20 buffer pixels to fill, six squares take 18 and the seventh device pixel
    // fills the last two.
    if (whole < shown.right) std::fill(out, first + right, source[whole]);
    for (int sy = 1; sy < scale && top + sy < target.height; ++sy)
      std::copy(first + left, first + right, first + static_cast<size_t>(sy) * target.width + left);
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
  // The debt is added up until the other buffer's own turn, however many frames that takes. The
  // target may be in the list itself and is passed over, or it would owe what it has just been
  // given.
  for (BufferPicture* other : others)
    if (other != &target) other->stale = gdi::Union(other->stale, changed);
}

}  // namespace host
