// LoadBitmapW: a bitmap resource decoded into a GDI bitmap object.
#include <windows.h>

#include <utility>

#include "gdi/bitmap.h"
#include "kernel/bitmap_resource.h"

// Unlike icons, every call makes a new bitmap object of the caller's, which
// it releases with DeleteObject. A resource that is missing, or that is no
// bitmap this platform reads, answers null with the reason in the last
// error. The platform's own bitmaps (a null instance) are not there.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR bitmapName) {
  if (!instance || !bitmapName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<kernel::BitmapImage> image = kernel::LoadBitmapImage(instance, bitmapName);
  if (!image) return nullptr;
  HBITMAP bitmap = gdi::CreateBitmapObject(std::move(*image));
  if (!bitmap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return bitmap;
}
