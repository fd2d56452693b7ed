// Icon resources: an icon group (RT_GROUP_ICON) lists the images of one
// icon, each an RT_ICON resource of its own; the windowing code makes an
// icon handle of the decoded pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <windows.h>

namespace kernel {

// One 14-byte entry of an icon group's directory.
struct GroupIconEntry {
  uint8_t width = 0;   // 0 stands for 256
  uint8_t height = 0;  // 0 stands for 256
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInRes = 0;
  uint16_t id = 0;  // the RT_ICON resource holding the image

  int Width() const { return width ? width : 256; }
  int Height() const { return height ? height : 256; }
};

// The directory of an icon group: reserved 0, type 1, the entry count, the
// entries. Nothing when it is cut short or is not an icon group.
std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(std::span<const uint8_t> data);

// The entry that fits width x height best: the nearest size, then the most
// bits a pixel; the first of equals. Nothing for an empty group.
std::optional<GroupIconEntry> ChooseGroupIconEntry(std::span<const GroupIconEntry> entries, int width,
                                                   int height);

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, top row first; alpha 0 where transparent
};

// Decodes an RT_ICON image: a BITMAPINFOHEADER whose height counts the
// colour bits and the AND mask together, the palette, the colour bits and
// the mask, rows bottom first, each row padded to a DWORD. Takes 4 and 8
// bits a pixel with a palette and 32 bits a pixel, uncompressed; anything
// else, or data cut short, gives nothing. Where the mask is set the pixel's
// alpha is 0; elsewhere it is 255, or the image's own alpha for a 32-bit
// image that has one.
std::optional<IconImage> DecodeIconImage(std::span<const uint8_t> data);

// The image of icon group `name` of the module that fits width x height
// best, found and loaded through the resource functions, so that the last
// error says why when there is none.
std::optional<IconImage> LoadIconImage(HMODULE module, LPCWSTR name, int width, int height);

}  // namespace kernel
