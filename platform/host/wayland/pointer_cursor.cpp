#include "host/wayland/pointer_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/wayland/cursor_file.h"

namespace host {

namespace {

constexpr int kCursorSize = 24;  // logical pixels, the themes' usual size
// The names the left pointer goes by in the themes, the older first.
constexpr const char* kCursorNames[] = {"left_ptr", "default"};

}  // namespace

void PointerCursor::Destroy() {
  Unmake();
  pointer_ = nullptr;
}

// The old surface goes with its image: the pointer shows the new one from
// the next set_cursor.
void PointerCursor::Unmake() {
  if (surface_) wl_surface_destroy(surface_);
  image_.Destroy();
  if (theme_) wl_cursor_theme_destroy(theme_);
  surface_ = nullptr;
  theme_ = nullptr;
  tried_ = false;
}

void PointerCursor::Show(wl_pointer* pointer, uint32_t serial) {
  pointer_ = pointer;
  serial_ = serial;
  if (!tried_) {
    tried_ = true;
    if (!Make() && surface_) {
      wl_surface_destroy(surface_);
      surface_ = nullptr;
    }
  }
  if (surface_) wl_pointer_set_cursor(pointer, serial, surface_, hotX_, hotY_);
}

void PointerCursor::SetScale(int scale, wl_pointer* pointer) {
  if (scale < 1 || scale == scale_) return;
  scale_ = scale;
  if (!tried_) return;  // made at the scale when the pointer first comes
  Unmake();
  if (pointer_ && pointer_ == pointer) Show(pointer_, serial_);
}

bool PointerCursor::Make() {
  if (!compositor_ || !shm_) return false;
  const char* sizeText = std::getenv("XCURSOR_SIZE");
  const int logical = sizeText && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : kCursorSize;
  const char* themeName = std::getenv("XCURSOR_THEME");
  int scale = std::max(1, scale_);
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0, hotX = 0, hotY = 0;

  std::optional<CursorImage> own;
  for (const char* name : kCursorNames)
    if ((own = LoadThemeCursor(themeName, name, logical * scale))) break;
  if (own) {
    if (!image_.Make(shm_, own->width, own->height, WL_SHM_FORMAT_ARGB8888)) return false;
    std::copy(own->pixels.begin(), own->pixels.end(), image_.picture.pixels);
    buffer = image_.buffer();
    width = own->width;
    height = own->height;
    hotX = own->hotX;
    hotY = own->hotY;
  } else {
    theme_ = wl_cursor_theme_load(themeName, logical * scale, shm_);
    wl_cursor* cursor = nullptr;
    for (const char* name : kCursorNames)
      if (theme_ && (cursor = wl_cursor_theme_get_cursor(theme_, name))) break;
    if (!cursor || cursor->image_count == 0) return false;
    wl_cursor_image* image = cursor->images[0];
    buffer = wl_cursor_image_get_buffer(image);
    width = static_cast<int>(image->width);
    height = static_cast<int>(image->height);
    hotX = static_cast<int>(image->hotspot_x);
    hotY = static_cast<int>(image->hotspot_y);
  }
  if (!buffer) return false;
  // A theme without the size at the scale gives a smaller image, which
  // then goes unscaled rather than at a scale its size does not divide.
  if (width % scale || height % scale) scale = 1;
  surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_set_buffer_scale(surface_, scale);
  wl_surface_attach(surface_, buffer, 0, 0);
  wl_surface_damage_buffer(surface_, 0, 0, width, height);
  wl_surface_commit(surface_);
  hotX_ = hotX / scale;
  hotY_ = hotY / scale;
  return true;
}

}  // namespace host
