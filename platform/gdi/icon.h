// Icons: decoded 32-bit images. An icon loaded from a resource is shared by
// every caller for the life of the process, so icons are never freed.
#pragma once

#include <windows.h>

#include "kernel/icon_resource.h"

namespace gdi {

// The decoded image of an icon resource: 0xAARRGGBB, top row first.
using IconImage = kernel::IconImage;

// A handle of its own for `image`; null when every icon handle is taken.
HICON RegisterIcon(IconImage image);
const IconImage* LookupIcon(HICON icon);

}  // namespace gdi
