// Decodes bitmap resources.
#include "kernel/bitmap_resource.h"

#include "kernel/byte_reader.h"
#include "kernel/dib_header.h"
#include "kernel/fail.h"

namespace kernel {

namespace {

constexpr uint32_t kUncompressed = 0;  // BI_RGB
// Far beyond any screen the platform runs on; it keeps every size below
// in plain ints.
constexpr int32_t kMaxBitmapSide = 4096;

bool IsPaletted(uint16_t bitCount) { return bitCount == 1 || bitCount == 4 || bitCount == 8; }

size_t RowBytes(int width, int bitsPerPixel) {
  return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// The palette index of pixel x of a row of 1, 4 or 8 bits a pixel; the
// leftmost pixel is in the high bits of its byte.
uint32_t PaletteIndex(const uint8_t* row, int x, int bitCount) {
  const int perByte = 8 / bitCount;
  const int shift = (perByte - 1 - x % perByte) * bitCount;
  return (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
}

}  // namespace

std::optional<BitmapImage> DecodeBitmapResource(std::span<const uint8_t> data) {
  ByteReader in(data);
  std::optional<DibInfoHeader> h = ReadDibInfoHeader(in);
  if (!h) return std::nullopt;
  if (h->planes != 1 || h->compression != kUncompressed) return std::nullopt;
  if (!IsPaletted(h->bitCount) && h->bitCount != 24 && h->bitCount != 32) return std::nullopt;
  if (h->width <= 0 || h->width > kMaxBitmapSide || h->height == 0 || h->height < -kMaxBitmapSide ||
      h->height > kMaxBitmapSide)
    return std::nullopt;
  const int width = h->width;
  const bool topFirst = h->height < 0;
  const int height = topFirst ? -h->height : h->height;

  // A paletted bitmap has 2^bits colours unless it says fewer; one of 24
  // or 32 bits may still carry a palette, which nothing uses.
  const uint32_t maxColours = IsPaletted(h->bitCount) ? 1u << h->bitCount : 256;
  if (h->colorsUsed > maxColours) return std::nullopt;
  const uint32_t colours = h->colorsUsed ? h->colorsUsed : (IsPaletted(h->bitCount) ? maxColours : 0);
  std::span<const uint8_t> palette;
  std::span<const uint8_t> bits;
  const size_t rowBytes = RowBytes(width, h->bitCount);
  if (!in.ReadBytes(size_t{colours} * 4, palette) || !in.ReadBytes(rowBytes * height, bits))
    return std::nullopt;

  BitmapImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const size_t sourceRow = topFirst ? static_cast<size_t>(y) : static_cast<size_t>(height - 1 - y);
    const uint8_t* row = bits.data() + sourceRow * rowBytes;
    uint32_t* out = image.pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint8_t* bgr = nullptr;
      if (IsPaletted(h->bitCount)) {
        uint32_t index = PaletteIndex(row, x, h->bitCount);
        if (index >= colours) return std::nullopt;
        bgr = palette.data() + size_t{index} * 4;
      } else {
        bgr = row + static_cast<size_t>(x) * (h->bitCount / 8);
      }
      out[x] = static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
    }
  }
  return image;
}

std::optional<BitmapImage> LoadBitmapImage(HMODULE module, LPCWSTR name) {
  HRSRC resource = FindResourceW(module, name, RT_BITMAP);
  if (!resource) return std::nullopt;
  const void* bytes = LoadResource(module, resource);
  if (!bytes) return std::nullopt;
  std::optional<BitmapImage> image =
      DecodeBitmapResource({static_cast<const uint8_t*>(bytes), SizeofResource(module, resource)});
  if (!image) return Fail(ERROR_INVALID_DATA, std::nullopt);
  return image;
}

}  // namespace kernel
