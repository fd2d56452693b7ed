// Bitmaps: GDI objects holding decoded pixels, and drawing one into a
// context. Internal to the platform: the program gets its bitmaps from
// LoadBitmapW and releases them with DeleteObject.
#pragma once

#include <windows.h>

#include "kernel/bitmap_resource.h"

namespace gdi {

// A new bitmap object of the image, live until DeleteObject.
HBITMAP CreateBitmapObject(kernel::BitmapImage image);
// Draws the bitmap at its own size with its top-left corner at (x, y),
// through the context's clip; false for a handle that is no bitmap or a
// context that is none.
bool DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap);

}  // namespace gdi
