/*
 * Turns an image into a bitmap object and copies such an object onto the screen framebuffer,
 * unscaled and unblended, through a context's clip.
 */
#include "gdi/bitmap.h"

#include <algorithm>
#include <utility>

#include "gdi/device_context.h"
#include "gdi/objects.h"

namespace gdi {

HBITMAP CreateBitmapObject(kernel::BitmapImage image) {
  Object bitmap;
  bitmap.kind = ObjectKind::Bitmap;
  bitmap.width = image.width;
  bitmap.height = image.height;
  // The pixels are moved out of the by-value parameter, which spares a copy at this step.
  bitmap.pixels = std::move(image.pixels);
  return static_cast<HBITMAP>(CreateObject(bitmap));
}

bool DrawBitmap(HDC hdc, int x, int y, HBITMAP bitmap) {
  DeviceContext* dc = LookupDeviceContext(hdc);
  const Object* object = LookupObject(bitmap);
  if (!dc || !object || object->kind != ObjectKind::Bitmap) return false;
  Framebuffer& screen = Screen();
  Rect area{x + dc->originX, y + dc->originY, x + dc->originX + object->width,
            y + dc->originY + object->height};
  for (const Rect& c : dc->clip.Rects()) {
    Rect r = Intersect(Intersect(area, c), screen.Bounds());
    if (r.Empty()) continue;
    for (int py = r.top; py < r.bottom; ++py) {
      // Rows are exactly `width` pixels apart. With area.top at -5 and r.top at 0, the copy starts
      // at source row 5.
      const uint32_t* source = object->pixels.data() + static_cast<size_t>(py - area.top) * object->width;
      std::copy(source + (r.left - area.left), source + (r.right - area.left), screen.Row(py) + r.left);
    }
    screen.MarkDirty(r);
  }
  return true;
}

}  // namespace gdi
