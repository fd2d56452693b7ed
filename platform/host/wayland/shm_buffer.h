// One wl_shm buffer of the Wayland screen: XRGB pixels in a memory file
// shared with the compositor, and what it still lacks of the picture.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "host/wayland/buffer_painter.h"

namespace host {

class ShmBuffer {
 public:
  ShmBuffer() = default;
  ~ShmBuffer() { Destroy(); }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  // A new buffer of width x height pixels (XRGB, or ARGB for a cursor);
  // false when the memory cannot be had.
  bool Make(wl_shm* shm, int width, int height, uint32_t format = WL_SHM_FORMAT_XRGB8888);
  void Destroy();

  wl_buffer* buffer() const { return buffer_; }
  int width() const { return picture.width; }
  int height() const { return picture.height; }

  // The compositor reads it from its attach until it says it released it;
  // only a released buffer is drawn into.
  bool busy = false;
  // Its pixels, and what they lack of frames shown through the other buffer.
  BufferPicture picture;

 private:
  static void Released(void* data, wl_buffer* buffer);
  static const wl_buffer_listener kListener;

  wl_buffer* buffer_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace host
