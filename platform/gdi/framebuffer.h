// The device screen's pixels: one 32-bit 0x00RRGGBB word a pixel, rows top
// to bottom. Every window draws straight into it, as on the device; the
// host presents the area that changed since the last present.
//
// The framebuffer remembers the last large rectangle it filled in one
// colour for as long as nothing else wrote into it, and skips a fill that
// lies inside it in the same colour: a cell filled by Rectangle and then
// by the opaque box of its text is filled once.
#pragma once

#include <cstdint>
#include <cstring>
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
    solid_ = {};
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Writing through a row forgets the solid rectangle.
  uint32_t* Row(int y) {
    solid_ = {};
    return RowData(y);
  }
  std::span<const uint32_t> Pixels() const { return pixels_; }

  // Fills the part of `area` that lies on the screen.
  void Fill(const Rect& area, uint32_t pixel) {
    Rect r = Intersect(area, Bounds());
    if (r.Empty()) return;
    if (pixel == solidPixel_ && Intersect(r, solid_) == r) return;  // those pixels hold it already
    if (r.Width() == 1) {  // a frame's side: one pixel a row
      for (int y = r.top; y < r.bottom; ++y) RowData(y)[r.left] = pixel;
    } else {
      for (int y = r.top; y < r.bottom; ++y) FillRow(RowData(y) + r.left, r.Width(), pixel);
    }
    MarkDirty(r);
    // A fill beside the solid rectangle leaves it whole; the larger of the
    // two is kept. One over it takes its place.
    if (Intersect(r, solid_).Empty() && Area(r) <= Area(solid_)) return;
    solid_ = r;
    solidPixel_ = pixel;
  }

  void MarkDirty(const Rect& area) { dirty_ = Union(dirty_, Intersect(area, Bounds())); }
  Rect Dirty() const { return dirty_; }
  Rect TakeDirty() {
    Rect r = dirty_;
    dirty_ = {};
    return r;
  }

 private:
  static long Area(const Rect& r) { return static_cast<long>(r.Width()) * r.Height(); }
  uint32_t* RowData(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }

  // Four pixels a store, eight a turn of the loop: the compiler makes each
  // 16-byte copy one vector store, where std::fill over a run of unknown
  // length stays one pixel a store at -O2. The last store of a run of four
  // or more ends at its end, over pixels already stored when it must.
  static void FillRow(uint32_t* dst, int count, uint32_t pixel) {
    if (count < 4) {
      for (; count > 0; --count) *dst++ = pixel;
      return;
    }
    const uint32_t four[4] = {pixel, pixel, pixel, pixel};
    uint32_t* const end = dst + count;
    for (; end - dst >= 8; dst += 8) {
      std::memcpy(dst, four, sizeof four);
      std::memcpy(dst + 4, four, sizeof four);
    }
    if (end - dst > 4) std::memcpy(dst, four, sizeof four);
    if (end != dst) std::memcpy(end - 4, four, sizeof four);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  Rect dirty_;
  Rect solid_;  // every pixel in it holds solidPixel_
  uint32_t solidPixel_ = 0;
};

}  // namespace gdi
