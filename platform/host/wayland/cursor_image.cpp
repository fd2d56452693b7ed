#include "host/wayland/cursor_image.h"

#include <cstdlib>

namespace host {

namespace {

constexpr int kCursorSize = 24;  // logical pixels, the themes' usual size

}  // namespace

void CursorImage::Show(wl_pointer* pointer, uint32_t serial) {
  pointer_ = pointer;
  serial_ = serial;
  if (!surface_ && !Load()) return;
  wl_pointer_set_cursor(pointer, serial, surface_, static_cast<int32_t>(image_->hotspot_x) / imageScale_,
                        static_cast<int32_t>(image_->hotspot_y) / imageScale_);
}

void CursorImage::SetScale(int scale, wl_pointer* pointer) {
  if (scale < 1 || scale == scale_) return;
  scale_ = scale;
  if (!theme_) return;  // loaded at the scale when the pointer first comes
  Unload();
  if (pointer_ && pointer_ == pointer) Show(pointer_, serial_);
}

bool CursorImage::Load() {
  if (!compositor_ || !shm_) return false;
  const char* size = std::getenv("XCURSOR_SIZE");
  int logical = size && std::atoi(size) > 0 ? std::atoi(size) : kCursorSize;
  imageScale_ = scale_;
  theme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), logical * imageScale_, shm_);
  wl_cursor* cursor = theme_ ? wl_cursor_theme_get_cursor(theme_, "left_ptr") : nullptr;
  if (theme_ && !cursor) cursor = wl_cursor_theme_get_cursor(theme_, "default");
  if (!cursor || cursor->image_count == 0) {
    Unload();
    return false;
  }
  image_ = cursor->images[0];
  // A theme without the size at the scale gives a smaller image, which
  // then goes unscaled rather than at a scale its size does not divide.
  if (image_->width % imageScale_ || image_->height % imageScale_) imageScale_ = 1;
  surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_set_buffer_scale(surface_, imageScale_);
  wl_surface_attach(surface_, wl_cursor_image_get_buffer(image_), 0, 0);
  wl_surface_damage_buffer(surface_, 0, 0, static_cast<int32_t>(image_->width),
                           static_cast<int32_t>(image_->height));
  wl_surface_commit(surface_);
  return true;
}

// The old surface goes with its image: the pointer shows the new one from
// the next set_cursor.
void CursorImage::Unload() {
  if (surface_) wl_surface_destroy(surface_);
  if (theme_) wl_cursor_theme_destroy(theme_);
  surface_ = nullptr;
  theme_ = nullptr;
  image_ = nullptr;
}

}  // namespace host
