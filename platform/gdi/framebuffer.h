// The device screen's pixels: one 32-bit 0x00RRGGBB word a pixel, rows top
// to bottom. Every window draws straight into it, as on the device; the
// host presents the area that changed since the last present.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gdi/rect.h"

namespace gdi {

// 0x00RRGGBB from the platform's 0x00BBGGRR colour value.
constexpr uint32_t PixelFromColorRef(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

class Framebuffer {
 public:
  Framebuffer(int width, int height) { Resize(width, height); }

  // New size, all pixels white, the whole screen dirty.
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, 0x00FFFFFF);
    dirty_ = Bounds();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  std::span<const uint32_t> Pixels() const { return pixels_; }

  // Fills the part of `area` that lies on the screen.
  void Fill(const Rect& area, uint32_t pixel) {
    Rect r = Intersect(area, Bounds());
    for (int y = r.top; y < r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right, pixel);
    MarkDirty(r);
  }

  void MarkDirty(const Rect& area) { dirty_ = Union(dirty_, Intersect(area, Bounds())); }
  Rect Dirty() const { return dirty_; }
  Rect TakeDirty() {
    Rect r = dirty_;
    dirty_ = {};
    return r;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  Rect dirty_;
};

}  // namespace gdi
