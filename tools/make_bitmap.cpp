// make_bitmap: turns the text picture of a bitmap into a standard .bmp file.
//
//   make_bitmap picture.txt picture.bmp
//
// The text has a "palette" section (a letter, then RRGGBB, one colour a
// line, in the order of the colour indexes) and a "pixels" section (rows
// of letters, all of one length, top row first). Lines starting with '#'
// and empty lines are skipped. The output is a paletted bitmap of as few
// bits a pixel as the palette needs (1, 4 or 8): the 14-byte file header,
// a BITMAPINFOHEADER, the palette and the rows, bottom row first, each
// padded to a DWORD.
#include <cstdint>
#include <iostream>
#include <optional>
#include <vector>

#include "text_picture.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

using tools::PutDword;
using tools::PutWord;

int BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 16 ? 4 : 8; }

std::vector<uint8_t> EncodeBmp(const tools::TextPicture& picture) {
  const int width = static_cast<int>(picture.rows[0].size());
  const int height = static_cast<int>(picture.rows.size());
  const int bits = BitsFor(picture.palette.size());
  const uint32_t colours = 1u << bits;
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t bitsOffset = kFileHeaderSize + kInfoHeaderSize + colours * 4;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);

  std::vector<uint8_t> out;
  // BITMAPFILEHEADER: "BM", the file's size, two reserved words, where the
  // rows begin.
  out.push_back('B');
  out.push_back('M');
  PutDword(out, bitsOffset + imageBytes);
  PutWord(out, 0);
  PutWord(out, 0);
  PutDword(out, bitsOffset);

  // BITMAPINFOHEADER.
  PutDword(out, kInfoHeaderSize);
  PutDword(out, static_cast<uint32_t>(width));
  PutDword(out, static_cast<uint32_t>(height));  // positive: bottom row first
  PutWord(out, 1);
  PutWord(out, static_cast<uint16_t>(bits));
  PutDword(out, 0);  // uncompressed
  PutDword(out, imageBytes);
  PutDword(out, 0);
  PutDword(out, 0);
  PutDword(out, 0);  // every colour of the depth
  PutDword(out, 0);

  tools::PutPalette(out, picture.palette, colours);

  // The leftmost pixel of each byte is in its high bits.
  // Each row is drawn in place at the end of the file's bytes.
  for (int y = height - 1; y >= 0; --y) {
    const size_t row = out.size();
    out.resize(row + rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const int index = picture.indexOf.at(picture.rows[y][x]);
      const int bit = x * bits;
      out[row + bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bitmap PICTURE.txt OUTPUT.bmp\n";
    return 2;
  }
  std::optional<tools::TextPicture> picture = tools::ReadTextPicture(argv[1], {});
  if (!picture) return 1;
  if (!tools::WriteBytes(argv[2], EncodeBmp(*picture))) return 1;
  return 0;
}
