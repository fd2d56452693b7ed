// Icons: decoded 32-bit images. An icon loaded from a resource is shared by
// every caller for the life of the process, so icons are never freed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace gdi {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // alpha 0 where the icon is transparent
};

HICON RegisterIcon(IconImage image);
const IconImage* LookupIcon(HICON icon);

}  // namespace gdi
