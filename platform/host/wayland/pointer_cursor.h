// The pointer's image on the Wayland screen: the theme's left pointer
// (XCURSOR_THEME, XCURSOR_SIZE) at the cursor size times the window's
// whole scale (a fractional one rounded up, which the compositor then
// shows smaller), on a surface of its own, made when the pointer first
// enters. The one image is read from the theme's file (cursor_file.h);
// only where no theme has it does libwayland-cursor load its whole theme,
// whose built-in cursors it falls back to. A new scale makes the image
// again at its size, so the arrow stays sharp on an output of another
// scale.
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

  void Init(wl_compositor* compositor, wl_shm* shm) {
    compositor_ = compositor;
    shm_ = shm;
  }
  // Shows the cursor for the pointer that entered with `serial`, made at
  // the first call at the window's scale; nothing shown when no cursor is
  // had.
  void Show(wl_pointer* pointer, uint32_t serial);
  // The window's whole scale: a new one makes the image again and shows it
  // again on `pointer`, the seat's pointer now, when that is the one that
  // last entered.
  void SetScale(int scale, wl_pointer* pointer);
  int scale() const { return scale_; }
  // Its surface and buffers, before the display they belong to goes.
  void Destroy();

 private:
  bool Make();
  void Unmake();

  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  int scale_ = 1;                  // the window's
  wl_pointer* pointer_ = nullptr;  // the one that last entered, and its serial
  uint32_t serial_ = 0;

  wl_surface* surface_ = nullptr;
  ShmBuffer image_;                   // the theme file's image
  wl_cursor_theme* theme_ = nullptr;  // libwayland-cursor's, where no file had it
  int hotX_ = 0, hotY_ = 0;           // in surface coordinates
  bool tried_ = false;                // made once, whether it worked or not
};

}  // namespace host
