// Reads icon groups and decodes icon images.
#include "kernel/icon_resource.h"

#include <cstdlib>

#include "kernel/byte_reader.h"
#include "kernel/dib_header.h"
#include "kernel/fail.h"

namespace kernel {

namespace {

// Turns icon resources into pixels in two stages that share no state. A group's directory is
// parsed into entries and the nearest one is chosen; its id then names the image resource, whose
// bytes are decoded to top-down ARGB. The parsing, choosing and decoding steps work on plain bytes
// and answer nothing on bad input, without setting an error themselves. The loading step at the
// end ties them to the module's resources and gives their failures an error code.
constexpr uint16_t kIconGroupType = 1;
constexpr int32_t kMaxIconSide = 256;

// Rounds the row's bits up to whole 32-bit units: 48 pixels at 1 bit are 48 + 31 = 79, 79 / 32 = 2
// units, so 8 bytes, of which 6 hold pixels.
size_t RowBytes(int width, int bitsPerPixel) {
  return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace

std::optional<std::vector<GroupIconEntry>> ParseGroupIcon(std::span<const uint8_t> data) {
  ByteReader in(data);
  uint16_t reserved = 0;
  uint16_t type = 0;
  uint16_t count = 0;
  if (!in.ReadWord(reserved) || !in.ReadWord(type) || !in.ReadWord(count)) return std::nullopt;
  if (reserved != 0 || type != kIconGroupType) return std::nullopt;
  std::vector<GroupIconEntry> entries;
  // One short read drops the whole directory, so a caller never gets part of a list. A count of 0
  // still gives an empty list, which is not the same answer as nothing.
  for (uint16_t i = 0; i < count; ++i) {
    GroupIconEntry e;
    uint8_t reservedByte = 0;
    if (!in.ReadByte(e.width) || !in.ReadByte(e.height) || !in.ReadByte(e.colorCount) ||
        !in.ReadByte(reservedByte) || !in.ReadWord(e.planes) || !in.ReadWord(e.bitCount) ||
        !in.ReadDword(e.bytesInRes) || !in.ReadWord(e.id))
      return std::nullopt;
    entries.push_back(e);
  }
  return entries;
}

std::optional<GroupIconEntry> ChooseGroupIconEntry(std::span<const GroupIconEntry> entries, int width,
                                                   int height) {
  const GroupIconEntry* best = nullptr;
  int bestDistance = 0;
  for (const GroupIconEntry& e : entries) {
    // Asked for 32x32, a 16x16 and a 48x48 entry are both 32 away, so the bits a pixel decide
    // between them.
    int distance = std::abs(e.Width() - width) + std::abs(e.Height() - height);
    if (!best || distance < bestDistance || (distance == bestDistance && e.bitCount > best->bitCount)) {
      best = &e;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<IconImage> DecodeIconImage(std::span<const uint8_t> data) {
  ByteReader in(data);
  std::optional<DibInfoHeader> h = ReadDibInfoHeader(in);
  if (!h) return std::nullopt;
  if (h->planes != 1 || h->compression != 0) return std::nullopt;
  if (h->bitCount != 4 && h->bitCount != 8 && h->bitCount != 32) return std::nullopt;
  // The stored height covers two halves, so it must be even: 64 means 32 rows of colour and 32 of
  // mask. The side limit also keeps the sizes computed below small.
  if (h->width <= 0 || h->width > kMaxIconSide || h->height <= 0 || h->height % 2 != 0 ||
      h->height / 2 > kMaxIconSide)
    return std::nullopt;
  const int width = h->width;
  const int height = h->height / 2;

  // A paletted image has 2^bits colours unless it says fewer; a 32-bit one
  // may still carry a palette, which nothing uses.
  const uint32_t maxColours = h->bitCount == 32 ? 256 : 1u << h->bitCount;
  if (h->colorsUsed > maxColours) return std::nullopt;
  const uint32_t colours = h->colorsUsed ? h->colorsUsed : (h->bitCount == 32 ? 0 : maxColours);
  std::span<const uint8_t> palette;
  std::span<const uint8_t> colourBits;
  std::span<const uint8_t> maskBits;
  const size_t colourRow = RowBytes(width, h->bitCount);
  const size_t maskRow = RowBytes(width, 1);
  // The three parts lie one after another, so this order of reads matters. A 32x32 image at 4 bits
  // with a full palette takes 64, then 512, then 128 bytes.
  if (!in.ReadBytes(size_t{colours} * 4, palette) || !in.ReadBytes(colourRow * height, colourBits) ||
      !in.ReadBytes(maskRow * height, maskBits))
    return std::nullopt;

  IconImage image;
  image.width = width;
  image.height = height;
  image.argb.resize(static_cast<size_t>(width) * height);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const size_t sourceRow = static_cast<size_t>(height - 1 - y);
    const uint8_t* row = colourBits.data() + sourceRow * colourRow;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      if (h->bitCount == 32) {
        const uint8_t* bgra = row + static_cast<size_t>(x) * 4;
        pixel = static_cast<uint32_t>(bgra[3]) << 24 | static_cast<uint32_t>(bgra[2]) << 16 |
                static_cast<uint32_t>(bgra[1]) << 8 | bgra[0];
        anyAlpha = anyAlpha || bgra[3] != 0;
      } else {
        // At 4 bits the left pixel of a pair is the high half of the byte: 0x3A gives 3, then 10.
        uint32_t index = h->bitCount == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        // A palette may hold fewer colours than the bits can name; an index past its end would
        // read outside it, so the whole image is refused.
        if (index >= colours) return std::nullopt;
        const uint8_t* bgr = palette.data() + size_t{index} * 4;
        pixel =
            0xFF000000u | static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
      }
      image.argb[static_cast<size_t>(y) * width + x] = pixel;
    }
  }

  // A 32-bit image without any alpha is opaque, as older ones are; then
  // the mask cuts out the transparent pixels of every kind of image.
  for (int y = 0; y < height; ++y) {
    const uint8_t* mask = maskBits.data() + static_cast<size_t>(height - 1 - y) * maskRow;
    for (int x = 0; x < width; ++x) {
      uint32_t& pixel = image.argb[static_cast<size_t>(y) * width + x];
      // Needs the finished first pass, since one pixel with alpha anywhere keeps the whole image's
      // alpha. It comes before the mask, which would otherwise be undone here.
      if (h->bitCount == 32 && !anyAlpha) pixel |= 0xFF000000u;
      // The leftmost pixel is the highest bit: x = 10 tests 0x20 of byte 1. Only the alpha is
      // cleared; the colour stays.
      if (mask[x / 8] & (0x80 >> (x % 8))) pixel &= 0x00FFFFFFu;
    }
  }
  return image;
}

std::optional<IconImage> LoadIconImage(HMODULE module, LPCWSTR name, int width, int height) {
  HRSRC group = FindResourceW(module, name, RT_GROUP_ICON);
  // A failed find or load returns without Fail, which leaves the last error as the resource
  // function set it.
  if (!group) return std::nullopt;
  const void* groupBytes = LoadResource(module, group);
  if (!groupBytes) return std::nullopt;
  std::optional<std::vector<GroupIconEntry>> entries =
      ParseGroupIcon({static_cast<const uint8_t*>(groupBytes), SizeofResource(module, group)});
  if (!entries) return Fail(ERROR_INVALID_DATA, std::nullopt);
  std::optional<GroupIconEntry> best = ChooseGroupIconEntry(*entries, width, height);
  if (!best) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND, std::nullopt);

  HRSRC image = FindResourceW(module, MAKEINTRESOURCE(best->id), RT_ICON);
  if (!image) return std::nullopt;
  const void* imageBytes = LoadResource(module, image);
  if (!imageBytes) return std::nullopt;
  // The decoded image keeps its own size, which may differ from the one asked for; nothing is
  // scaled here.
  std::optional<IconImage> decoded =
      DecodeIconImage({static_cast<const uint8_t*>(imageBytes), SizeofResource(module, image)});
  if (!decoded) return Fail(ERROR_INVALID_DATA, std::nullopt);
  return decoded;
}

}  // namespace kernel
