#include "png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>

#include "text_picture.h"

namespace tools {

namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kMaxPaletteColours = 256;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypePalette = 3;
constexpr uint8_t kColourTypeRgba = 6;

// PNG numbers are big-endian, unlike the .ico and .bmp ones.
void PutBigDword(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  PutBigDword(out, static_cast<uint32_t>(data.size()));
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data.
  uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigDword(out, static_cast<uint32_t>(crc));
}

uint8_t Alpha(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }

// The colours of the image, the ones with some transparency first (so that
// the tRNS chunk stops early), each group in the order of first use; empty
// when there are more than a palette holds.
std::vector<uint32_t> PaletteOf(const ArgbImage& image) {
  std::vector<uint32_t> colours;
  std::map<uint32_t, bool> seen;
  for (uint32_t pixel : image.pixels) {
    if (seen.emplace(pixel, true).second) colours.push_back(pixel);
    if (colours.size() > kMaxPaletteColours) return {};
  }
  std::stable_partition(colours.begin(), colours.end(), [](uint32_t c) { return Alpha(c) != 0xFF; });
  return colours;
}

// Paeth's predictor: of left, above and upper left, the one nearest to
// left + above - upper left.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// One row filtered by each of the five filters, and the one whose bytes,
// taken as signed, sum to the least: the usual choice for true colour.
void AppendFilteredRow(std::vector<uint8_t>& out, const std::vector<uint8_t>& row,
                       const std::vector<uint8_t>& above, size_t bytesPerPixel) {
  std::vector<uint8_t> best;
  long bestCost = -1;
  for (uint8_t filter = 0; filter < 5; ++filter) {
    std::vector<uint8_t> filtered{filter};
    long cost = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
      int b = above[i];
      int c = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
      int predicted = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? Paeth(a, b, c)
                                    : 0;
      auto value = static_cast<uint8_t>(row[i] - predicted);
      filtered.push_back(value);
      cost += std::abs(static_cast<int8_t>(value));
    }
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best = std::move(filtered);
    }
  }
  out.insert(out.end(), best.begin(), best.end());
}

}  // namespace

std::vector<uint8_t> EncodePng(const ArgbImage& image) {
  const std::vector<uint32_t> palette = PaletteOf(image);
  const bool opaque =
      std::all_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return Alpha(p) == 0xFF; });
  const uint8_t colourType = !palette.empty() ? kColourTypePalette
                             : opaque         ? kColourTypeRgb
                                              : kColourTypeRgba;

  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  std::vector<uint8_t> header;
  PutBigDword(header, static_cast<uint32_t>(image.width));
  PutBigDword(header, static_cast<uint32_t>(image.height));
  header.push_back(8);  // bits a sample, or a palette index
  header.push_back(colourType);
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced
  PutChunk(out, "IHDR", header);

  // The rows, each led by its filter type. A palette image's rows stay
  // unfiltered: its bytes are indexes, not amounts that predict each other.
  std::vector<uint8_t> rows;
  if (colourType == kColourTypePalette) {
    std::vector<uint8_t> colours, alphas;
    std::map<uint32_t, uint8_t> indexOf;
    for (uint32_t colour : palette) {
      indexOf[colour] = static_cast<uint8_t>(colours.size() / 3);
      colours.push_back(static_cast<uint8_t>(colour >> 16));
      colours.push_back(static_cast<uint8_t>(colour >> 8));
      colours.push_back(static_cast<uint8_t>(colour));
      if (Alpha(colour) != 0xFF) alphas.push_back(Alpha(colour));
    }
    PutChunk(out, "PLTE", colours);
    if (!alphas.empty()) PutChunk(out, "tRNS", alphas);
    for (int y = 0; y < image.height; ++y) {
      rows.push_back(0);
      for (int x = 0; x < image.width; ++x)
        rows.push_back(indexOf[image.pixels[static_cast<size_t>(y) * image.width + x]]);
    }
  } else {
    const size_t bytesPerPixel = colourType == kColourTypeRgba ? 4 : 3;
    std::vector<uint8_t> above(static_cast<size_t>(image.width) * bytesPerPixel, 0);
    for (int y = 0; y < image.height; ++y) {
      std::vector<uint8_t> row;
      for (int x = 0; x < image.width; ++x) {
        uint32_t pixel = image.pixels[static_cast<size_t>(y) * image.width + x];
        row.push_back(static_cast<uint8_t>(pixel >> 16));
        row.push_back(static_cast<uint8_t>(pixel >> 8));
        row.push_back(static_cast<uint8_t>(pixel));
        if (bytesPerPixel == 4) row.push_back(Alpha(pixel));
      }
      AppendFilteredRow(rows, row, above, bytesPerPixel);
      above = std::move(row);
    }
  }

  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  int status =
      compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
  if (status != Z_OK) return {};
  packed.resize(packedSize);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& file, const ArgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    std::cerr << file << ": no image to write\n";
    return false;
  }
  std::vector<uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) {
    std::cerr << file << ": cannot compress the image\n";
    return false;
  }
  return WriteBytes(file, bytes);
}

}  // namespace tools
