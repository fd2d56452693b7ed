// The picture of tests/resources/test_bitmap.txt, bitmap 110 of the test
// script, as the tests expect to see it drawn.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// A letter a pixel, top row first; neither top to bottom nor left to right
// symmetric, so a picture drawn upside down or mirrored shows.
inline constexpr const char* kPicture[] = {"RKKKKKG", "KRKKKGK", "KKRKGKK", "KKKBKKK", "BBBBBBB"};
inline constexpr int kPictureWidth = 7;
inline constexpr int kPictureHeight = 5;

// The colour of a letter as 0xRRGGBB, from the text's palette.
inline uint32_t PictureColor(char letter) {
  switch (letter) {
    case 'R': return 0xFF0000;
    case 'G': return 0x00FF00;
    case 'B': return 0x0000FF;
    default: return 0x000000;
  }
}

// The picture's pixels, top row first.
inline std::vector<uint32_t> PicturePixels() {
  std::vector<uint32_t> pixels;
  for (const char* row : kPicture)
    for (int x = 0; x < kPictureWidth; ++x) pixels.push_back(PictureColor(row[x]));
  return pixels;
}

}  // namespace testing_support
