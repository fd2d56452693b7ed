// The pointer's image on the Wayland screen: the theme's left pointer at
// the cursor size times the buffer's scale, on a surface of its own, made
// when the pointer first enters. The one image is read from the theme's
// file (cursor_file.h); only where no theme has it does libwayland-cursor
// load its whole theme, whose built-in cursors it falls back to.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdint>

#include "host/wayland/shm_buffer.h"

namespace host {

class PointerCursor {
 public:
  PointerCursor() = default;
  ~PointerCursor() { Destroy(); }
  PointerCursor(const PointerCursor&) = delete;
  PointerCursor& operator=(const PointerCursor&) = delete;

  // Shows the cursor for the pointer that entered with `serial`, made at
  // the first call at `bufferScale`; nothing shown when no cursor is had.
  void Set(wl_compositor* compositor, wl_shm* shm, wl_pointer* pointer, uint32_t serial, int bufferScale);
  // Its surface and buffers, before the display they belong to goes.
  void Destroy();

 private:
  bool Make(wl_compositor* compositor, wl_shm* shm, int bufferScale);

  wl_surface* surface_ = nullptr;
  ShmBuffer image_;                   // the theme file's image
  wl_cursor_theme* theme_ = nullptr;  // libwayland-cursor's, where no file had it
  int hotX_ = 0, hotY_ = 0;           // in surface coordinates
  bool tried_ = false;                // made once, whether it worked or not
};

}  // namespace host
