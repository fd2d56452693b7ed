// PNG files of the build-time image tools (make_icon's theme icons) and of
// the screenshot capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// An image as 0xAARRGGBB, row after row, top row first.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The bytes of a PNG file of the image. An image of at most 256 colours
// (counting each alpha apart) is written with a palette, one byte a pixel,
// which is what keeps screenshots of a user interface small; any other as
// 8-bit RGB, or RGBA where some pixel is not opaque.
std::vector<uint8_t> EncodePng(const ArgbImage& image);

// Writes EncodePng's bytes to `file`; false, with the file removed and a
// line on standard error, when it cannot.
bool WritePng(const std::string& file, const ArgbImage& image);

}  // namespace tools
