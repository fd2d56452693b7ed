// What goes into one of the Wayland screen's buffers at a frame: the
// device screen scaled into it at the window's layout, and what the buffer
// still lacks of frames drawn into the other buffer while the compositor
// read this one. Knows pixels only, no Wayland.
#pragma once

#include <cstdint>
#include <span>

#include "gdi/rect.h"
#include "host/window_layout.h"

namespace host {

// A buffer's pixels (XRGB, rows of `width`) and the device pixels it lacks:
// `stale`, or everything, margins included, while `staleWhole`.
struct BufferPicture {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  gdi::Rect stale;
  bool staleWhole = true;
};

// The device screen as the platform presented it.
struct DevicePicture {
  std::span<const uint32_t> pixels;
  int width = 0;
  int height = 0;
};

// Brings `target` up to `device` at `layout`: the `changed` area and what
// it lacked, or all of it when it was stale whole (the margins in the
// colour `margin`). Each of `others` then lacks `changed`.
void PaintBuffer(const DevicePicture& device, const WindowLayout& layout, uint32_t margin,
                 const gdi::Rect& changed, BufferPicture& target, std::span<BufferPicture* const> others);

}  // namespace host
