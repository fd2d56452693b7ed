// One wl_shm buffer of the Wayland screen: XRGB pixels in a memory file
// shared with the compositor, and what it still lacks of the picture.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <span>

#include "gdi/rect.h"

namespace host {

class ShmBuffer {
 public:
  ShmBuffer() = default;
  ~ShmBuffer() { Destroy(); }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  // A new buffer of width x height pixels; false when the memory cannot
  // be had.
  bool Make(wl_shm* shm, int width, int height);
  void Destroy();

  wl_buffer* buffer() const { return buffer_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::span<uint32_t> Pixels() { return {pixels_, static_cast<size_t>(width_) * height_}; }

  // The compositor reads it from its attach until it says it released it;
  // only a released buffer is drawn into.
  bool busy = false;
  // The device pixels it lacks, shown through the other buffer since it
  // was last drawn; `stale` whole when its whole picture is to be drawn.
  gdi::Rect stale;
  bool staleWhole = true;

 private:
  static void Released(void* data, wl_buffer* buffer);
  static const wl_buffer_listener kListener;

  wl_buffer* buffer_ = nullptr;
  uint32_t* pixels_ = nullptr;
  size_t bytes_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host
