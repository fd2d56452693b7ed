// make_icon: turns the text picture of an icon into a standard .ico file,
// or into a PNG file of a desktop's icon theme.
//
//   make_icon app_icon.txt app.ico
//   make_icon app_icon.txt icon-64.png 64
//
// The text has a "palette" section (a letter, then RRGGBB or "transparent",
// one colour a line, in the order of the colour indexes) and a "pixels"
// section (32 rows of 32 letters, top row first). Lines starting with '#'
// and empty lines are skipped. The output holds one 32 x 32 image in 16
// colours: a BITMAPINFOHEADER with the height doubled, the 16-entry palette,
// the 4-bit colour bits and the 1-bit AND mask, both bottom row first.
// A transparent pixel is colour index 0 with its mask bit set.
//
// A PNG file is the picture at SIZE pixels, a multiple of 32, each pixel
// of the picture a square of one colour (a drawn icon stays sharp), the
// transparent ones transparent.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "png_file.h"
#include "text_picture.h"

namespace {

constexpr int kSize = 32;
constexpr int kColours = 16;
constexpr int kBitsPerPixel = 4;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kDirectorySize = 6 + 16;  // ICONDIR and its one entry
constexpr uint32_t kColourRowBytes = (kSize * kBitsPerPixel + 31) / 32 * 4;
constexpr uint32_t kMaskRowBytes = (kSize + 31) / 32 * 4;

using tools::PutDword;
using tools::PutWord;

std::vector<uint8_t> EncodeIco(const tools::TextPicture& picture) {
  const uint32_t colourBytes = kColourRowBytes * kSize;
  const uint32_t maskBytes = kMaskRowBytes * kSize;
  const uint32_t imageBytes = kInfoHeaderSize + kColours * 4 + colourBytes + maskBytes;

  std::vector<uint8_t> out;
  // ICONDIR: reserved, type 1 (icon), one image.
  PutWord(out, 0);
  PutWord(out, 1);
  PutWord(out, 1);
  // ICONDIRENTRY: width, height, colour count, reserved, planes, bit count,
  // bytes of the image, offset of the image.
  out.push_back(kSize);
  out.push_back(kSize);
  out.push_back(kColours);
  out.push_back(0);
  PutWord(out, 1);
  PutWord(out, kBitsPerPixel);
  PutDword(out, imageBytes);
  PutDword(out, kDirectorySize);

  // BITMAPINFOHEADER; the height counts the colour bits and the mask.
  PutDword(out, kInfoHeaderSize);
  PutDword(out, kSize);
  PutDword(out, kSize * 2);
  PutWord(out, 1);
  PutWord(out, kBitsPerPixel);
  PutDword(out, 0);  // uncompressed
  PutDword(out, colourBytes + maskBytes);
  PutDword(out, 0);
  PutDword(out, 0);
  PutDword(out, 0);  // all 16 colours
  PutDword(out, 0);

  tools::PutPalette(out, picture.palette, kColours);

  for (int y = kSize - 1; y >= 0; --y) {
    const std::string& row = picture.rows[y];
    for (int x = 0; x < kSize; x += 2) {
      int hi = picture.transparent.at(row[x]) ? 0 : picture.indexOf.at(row[x]);
      int lo = picture.transparent.at(row[x + 1]) ? 0 : picture.indexOf.at(row[x + 1]);
      out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
  }
  for (int y = kSize - 1; y >= 0; --y) {
    const std::string& row = picture.rows[y];
    for (uint32_t b = 0; b < kMaskRowBytes; ++b) {
      uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int x = static_cast<int>(b) * 8 + bit;
        if (x < kSize && picture.transparent.at(row[x])) bits |= static_cast<uint8_t>(0x80 >> bit);
      }
      out.push_back(bits);
    }
  }
  return out;
}

// The picture scaled up `factor` times, nearest neighbour.
tools::ArgbImage ScaledImage(const tools::TextPicture& picture, int factor) {
  tools::ArgbImage image;
  image.width = kSize * factor;
  image.height = kSize * factor;
  for (int y = 0; y < image.height; ++y) {
    const std::string& row = picture.rows[y / factor];
    for (int x = 0; x < image.width; ++x) {
      char letter = row[x / factor];
      uint32_t rgb = picture.palette[picture.indexOf.at(letter)];
      image.pixels.push_back(picture.transparent.at(letter) ? 0 : 0xFF000000 | rgb);
    }
  }
  return image;
}

// The size argument of the PNG form, a positive multiple of the picture's.
std::optional<int> ScaleFactor(const std::string& size) {
  if (size.empty() || size.size() > 4 || size.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int pixels = std::stoi(size);
  if (pixels <= 0 || pixels % kSize != 0) return std::nullopt;
  return pixels / kSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: make_icon PICTURE.txt OUTPUT.ico\n"
                 "       make_icon PICTURE.txt OUTPUT.png SIZE   (SIZE a multiple of "
              << kSize << ")\n";
    return 2;
  }
  std::optional<int> factor;
  if (argc == 4) {
    factor = ScaleFactor(argv[3]);
    if (!factor) {
      std::cerr << "make_icon: the size is a multiple of " << kSize << ", not " << argv[3] << "\n";
      return 2;
    }
  }
  tools::TextPictureRules rules;
  rules.maxColours = kColours;
  rules.allowTransparent = true;
  rules.width = kSize;
  rules.height = kSize;
  std::optional<tools::TextPicture> picture = tools::ReadTextPicture(argv[1], rules);
  if (!picture) return 1;
  if (factor) return tools::WritePng(argv[2], ScaledImage(*picture, *factor)) ? 0 : 1;
  if (!tools::WriteBytes(argv[2], EncodeIco(*picture))) return 1;
  return 0;
}
