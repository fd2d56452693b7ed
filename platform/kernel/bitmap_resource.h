// Bitmap resources (RT_BITMAP): a device-independent bitmap without its
// file header, decoded to pixels the windowing code makes a GDI bitmap of.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <windows.h>

namespace kernel {

struct BitmapImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// Decodes an RT_BITMAP resource: a BITMAPINFOHEADER (or a longer header of
// a later version), the palette, then the rows, each padded to a DWORD,
// bottom row first unless the height is negative. Takes 1, 4 and 8 bits a
// pixel with a palette, and 24 and 32 bits a pixel (blue, green, red, and
// an unused fourth byte), uncompressed; anything else, a palette index
// beyond the palette, or data cut short, gives nothing.
std::optional<BitmapImage> DecodeBitmapResource(std::span<const uint8_t> data);

// Bitmap `name` of the module, found and loaded through the resource
// functions, so that the last error says why when there is none.
std::optional<BitmapImage> LoadBitmapImage(HMODULE module, LPCWSTR name);

}  // namespace kernel
