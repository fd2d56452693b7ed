// Bitmap resources decoded into GDI bitmap objects, for LoadBitmapW.
#include "user/bitmaps.h"

#include <utility>

#include "gdi/bitmap.h"
#include "kernel/bitmap_resource.h"
#include "kernel/fail.h"

namespace user {

HBITMAP LoadBitmapObject(HINSTANCE instance, LPCWSTR name) {
  std::optional<kernel::BitmapImage> image = kernel::LoadBitmapImage(instance, name);
  if (!image) return nullptr;
  HBITMAP bitmap = gdi::CreateBitmapObject(std::move(*image));
  if (!bitmap) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  return bitmap;
}

}  // namespace user
