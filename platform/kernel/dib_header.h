// The BITMAPINFOHEADER that begins the image of an icon and of a bitmap
// resource, read from the start of the image's bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/byte_reader.h"

namespace kernel {

inline constexpr uint32_t kDibInfoHeaderSize = 40;

struct DibInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;  // an icon's counts its colour bits and mask together; negative: rows top first
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
};

// Reads the header and steps past all of it: a longer header (a later
// version) keeps these fields where they are. Nothing when the bytes end
// first or the header is shorter than its first version.
inline std::optional<DibInfoHeader> ReadDibInfoHeader(ByteReader& in) {
  DibInfoHeader h;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t ignored = 0;
  if (!in.ReadDword(h.size) || !in.ReadDword(width) || !in.ReadDword(height) || !in.ReadWord(h.planes) ||
      !in.ReadWord(h.bitCount) || !in.ReadDword(h.compression) || !in.ReadDword(ignored) ||  // image size
      !in.ReadDword(ignored) || !in.ReadDword(ignored) ||                                    // resolution
      !in.ReadDword(h.colorsUsed) || !in.ReadDword(ignored))  // colours important
    return std::nullopt;
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  if (h.size < kDibInfoHeaderSize || !in.Seek(h.size)) return std::nullopt;
  return h;
}

}  // namespace kernel
