// The PNG files of the build-time tools (the theme icons) and of the
// screenshot capture: read back by a small reader of the test's own, every
// chunk's CRC checked, every filter undone, they hold exactly the image.
#include "tools/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads four bytes, highest first: 00 00 01 01 gives 257. Each byte is widened to unsigned before
// its shift, so a top byte of 0x80 or more does not reach an int's sign bit. The index is not
// checked; the caller must know that at + 4 bytes are there.
uint32_t BigDword(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

struct Decoded {
  tools::ArgbImage image;
  int colourType = -1;
  std::set<int> filters;  // the filter types of the rows
};

// Picks the neighbour nearest to a + b - c, where a is left, b above and c above left. Ties go to
// a, then b, then c, and the order matters because the encoder must predict the same value. With a
// = 11, b = 8, c = 10, p is 9 and the distances are 2, 1 and 1, so b's 8 is returned. The int
// arithmetic lets p leave the byte range without wrapping.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reads the 8-bit, non-interlaced files the writer makes; nothing, with the
// reason in `why`, for anything else or any damage.
std::optional<Decoded> Decode(const std::vector<uint8_t>& bytes, std::string* why) {
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(signature.begin(), signature.end(), bytes.begin())) {
    *why = "no PNG signature";
    return std::nullopt;
  }
  Decoded decoded;
  std::vector<uint8_t> palette, alphas, packed;
  bool ended = false;
  for (size_t at = 8; at < bytes.size();) {
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes are needed
    // even when the data is empty.
    if (at + 12 > bytes.size()) {
      *why = "a chunk runs past the end";
      return std::nullopt;
    }
    uint32_t length = BigDword(bytes, at);
    if (at + 12 + length > bytes.size()) {
      *why = "a chunk runs past the end";
      return std::nullopt;
    }
    std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    std::vector<uint8_t> data(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the count length + 4.
    uLong crc = crc32(0, bytes.data() + at + 4, length + 4);
    if (crc != BigDword(bytes, at + 8 + length)) {
      *why = "the CRC of " + type + " is wrong";
      return std::nullopt;
    }
    if (type == "IHDR") {
      decoded.image.width = static_cast<int>(BigDword(data, 0));
      decoded.image.height = static_cast<int>(BigDword(data, 4));
      decoded.colourType = data[9];
      // Bytes 8 to 12 of the header are bit depth, colour type, compression, filter method and
      // interlacing.
      if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
        *why = "not an 8-bit, deflated, non-interlaced image";
        return std::nullopt;
      }
    } else if (type == "PLTE") {
      palette = data;
    } else if (type == "tRNS") {
      alphas = data;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined and
      // inflated after the loop.
      packed.insert(packed.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      // True when the 12 bytes of an empty IEND reach exactly to the end; bytes after it or data
      // inside it leave this false.
      ended = at + 12 == bytes.size();
    }
    at += 12 + length;
  }
  if (!ended) {
    *why = "no IEND at the end";
    return std::nullopt;
  }
  const size_t bytesPerPixel = decoded.colourType == 3 ? 1 : decoded.colourType == 2 ? 3 : 4;
  const size_t rowBytes = bytesPerPixel * decoded.image.width;
  // Each row has its filter byte in front: a 7 by 5 palette image inflates to (7 + 1) * 5 = 40
  // bytes.
  uLongf size = static_cast<uLongf>((rowBytes + 1) * decoded.image.height);
  std::vector<uint8_t> rows(size);
  // `size` goes in as the room and comes back as the bytes produced. Too much data makes
  // uncompress fail, and too little shows in the size comparison.
  if (uncompress(rows.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      size != rows.size()) {
    *why = "the image data does not inflate to the image's size";
    return std::nullopt;
  }
  // The row above the first one counts as zeros for the filters.
  std::vector<uint8_t> above(rowBytes, 0), row(rowBytes);
  for (int y = 0; y < decoded.image.height; ++y) {
    const uint8_t* line = rows.data() + y * (rowBytes + 1);
    uint8_t filter = line[0];
    decoded.filters.insert(filter);
    for (size_t i = 0; i < rowBytes; ++i) {
      // The left neighbour is the same channel of the previous pixel, already restored in `row`,
      // so the bytes must be undone from left to right.
      int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
      int b = above[i];
      int c = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
      int predicted = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? Paeth(a, b, c)
                                    : 0;
      // The sum is taken modulo 256, as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(line[1 + i] + predicted);
    }
    // The format permits filters on palette rows; this reader holds the writer to filter 0 there.
    if (filter > 4 || (decoded.colourType == 3 && filter != 0)) {
      *why = "row " + std::to_string(y) + " has filter " + std::to_string(filter);
      return std::nullopt;
    }
    for (int x = 0; x < decoded.image.width; ++x) {
      const uint8_t* p = row.data() + x * bytesPerPixel;
      uint32_t argb;
      if (decoded.colourType == 3) {
        // Entry i takes bytes 3i to 3i + 2: with four colours (12 bytes) index 3 ends at byte 11
        // and passes, index 4 would need byte 14.
        if (3u * p[0] + 2 >= palette.size()) {
          *why = "an index past the palette";
          return std::nullopt;
        }
        // tRNS may be shorter than the palette; entries beyond it are opaque.
        uint32_t alpha = p[0] < alphas.size() ? alphas[p[0]] : 0xFF;
        argb = alpha << 24 | uint32_t{palette[3 * p[0]]} << 16 | uint32_t{palette[3 * p[0] + 1]} << 8 |
               palette[3 * p[0] + 2];
      } else {
        uint32_t alpha = decoded.colourType == 6 ? p[3] : 0xFF;
        argb = alpha << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      }
      decoded.image.pixels.push_back(argb);
    }
    // The next row is predicted from the restored bytes, not the filtered ones.
    above = row;
  }
  return decoded;
}

// Pixels are appended row by row, the order Decode uses, so the two vectors compare directly.
tools::ArgbImage Make(int width, int height, uint32_t (*pixel)(int x, int y)) {
  tools::ArgbImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(pixel(x, y));
  return image;
}

// The unsigned product wraps, which scatters the values, and the shift clears the top byte so that
// callers can put their own alpha there.
uint32_t Rough(int x, int y) { return static_cast<uint32_t>(x * x * y + y * y) * 0x9E3779B1u >> 8; }

struct Case {
  const char* name;
  tools::ArgbImage image;
  int colourType;  // 3 palette, 2 RGB, 6 RGBA
};

TEST(PngFile, ReadsBackAsTheImage) {
  const Case cases[] = {
      {"a few colours, one transparent, one half",
       Make(7, 5,
            [](int x, int y) -> uint32_t {
              const uint32_t colours[] = {0x00000000, 0xFFE02020, 0x80123456, 0xFF1E6E1E};
              return colours[(x + 2 * y) % 4];
            }),
       3},
      {"exactly 256 colours",
       Make(16, 16,
            [](int x, int y) -> uint32_t {
              // The values 0 to 255 times 0x010101 give 256 different greys, the most a one-byte
              // index can address.
              return 0xFF000000 | static_cast<uint32_t>(y * 16 + x) * 0x010101u;
            }),
       3},
      {"257 opaque colours: true colour",
       Make(257, 3,
            [](int x, int y) -> uint32_t {
              // The first row alone has 257 colours, one too many for a palette. The x part
              // reaches 256 * 259 = 66304, below the row step of 262144, so no colour repeats in
              // later rows.
              return 0xFF000000 | static_cast<uint32_t>(x * 0x0103 + y * 0x40000);
            }),
       2},
      // Rows that are smooth in places and rough in others, so that each of
      // the five filters is the best for some row.
      {"many opaque colours, rough and smooth",
       Make(40, 40, [](int x, int y) -> uint32_t { return 0xFF000000 | Rough(x, y); }), 2},
      {"many colours, some not opaque",
       Make(40, 40,
            [](int x, int y) -> uint32_t { return static_cast<uint32_t>(255 - 6 * x) << 24 | Rough(x, y); }),
       6},
      {"one pixel", Make(1, 1, [](int, int) -> uint32_t { return 0xFFFFFFFF; }), 3},
  };
  std::set<int> trueColourFilters;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    std::optional<Decoded> decoded = Decode(tools::EncodePng(c.image), &why);
    ASSERT_TRUE(decoded) << why;
    // Palette rows are left out, as their filter 0 would otherwise count towards the true colour
    // set checked at the end.
    if (decoded->colourType != 3) trueColourFilters.insert(decoded->filters.begin(), decoded->filters.end());
    EXPECT_EQ(decoded->colourType, c.colourType);
    EXPECT_EQ(decoded->image.width, c.image.width);
    EXPECT_EQ(decoded->image.height, c.image.height);
    // Compared as a bool so that a failure prints the short message instead of the pixel vectors.
    EXPECT_TRUE(decoded->image.pixels == c.image.pixels) << "the pixels read back differ";
  }
  // Every filter was read back, so each one's prediction was checked.
  EXPECT_EQ(trueColourFilters, (std::set<int>{0, 1, 2, 3, 4}));
}

// Covers a default-made image and a 2 by 2 one with three pixels instead of four; both must be
// refused without touching the disk.
TEST(PngFile, WritesNoFileOfAnImageWithoutPixels) {
  const std::string file = testing::TempDir() + "png_file_test_empty.png";
  tools::ArgbImage empty;
  EXPECT_FALSE(tools::WritePng(file, empty));
  tools::ArgbImage short_;
  short_.width = 2;
  short_.height = 2;
  short_.pixels = {0, 0, 0};
  EXPECT_FALSE(tools::WritePng(file, short_));
  // remove answers 0 when it deleted something, so a nonzero answer is the wanted one; a file that
  // was left is cleared away by the same call.
  EXPECT_NE(std::remove(file.c_str()), 0) << "a file was left";
}

}  // namespace
