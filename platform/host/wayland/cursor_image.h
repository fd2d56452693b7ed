// The pointer's image over the Wayland screen's window: the cursor theme's
// arrow (XCURSOR_THEME, XCURSOR_SIZE) through libwayland-cursor, at the
// window's whole scale (a fractional one rounded up, which the compositor
// then shows smaller). A new scale loads the theme again at its size, so
// the arrow stays sharp when the window goes to an output of another
// scale.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdint>

namespace host {

class CursorImage {
 public:
  CursorImage() = default;
  ~CursorImage() { Destroy(); }
  CursorImage(const CursorImage&) = delete;
  CursorImage& operator=(const CursorImage&) = delete;

  void Init(wl_compositor* compositor, wl_shm* shm) {
    compositor_ = compositor;
    shm_ = shm;
  }
  // Shows the image on the pointer that entered the window, with the
  // entry's serial.
  void Show(wl_pointer* pointer, uint32_t serial);
  // The window's whole scale: a new one loads the image again and shows
  // it again on `pointer`, the seat's pointer now, when that is the one
  // that last entered.
  void SetScale(int scale, wl_pointer* pointer);
  int scale() const { return scale_; }
  // The image's surface and theme, before the display's end.
  void Destroy() {
    Unload();
    pointer_ = nullptr;
  }

 private:
  bool Load();
  void Unload();

  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  int scale_ = 1;  // the window's
  wl_cursor_theme* theme_ = nullptr;
  wl_cursor_image* image_ = nullptr;
  wl_surface* surface_ = nullptr;
  int imageScale_ = 1;             // the image's buffer scale
  wl_pointer* pointer_ = nullptr;  // the last entry's
  uint32_t serial_ = 0;
};

}  // namespace host
