// The text pictures of the build-time image tools (make_icon, make_bitmap)
// and the little-endian writing they share.
//
// A text picture has a "palette" section (a letter, then RRGGBB, or
// "transparent" where the tool allows it, one colour a line, in the order
// of the colour indexes) and a "pixels" section (rows of letters, top row
// first). Lines starting with '#' and empty lines are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct TextPicture {
  std::vector<uint32_t> palette;     // 0x00RRGGBB by colour index
  std::map<char, int> indexOf;       // letter -> colour index
  std::map<char, bool> transparent;  // letter -> transparent
  std::vector<std::string> rows;     // top row first
};

// What a tool takes: at most `maxColours` colours, "transparent" or not,
// and a fixed size (0: any, but every row as long as the first).
struct TextPictureRules {
  size_t maxColours = 256;
  bool allowTransparent = false;
  size_t width = 0;
  size_t height = 0;
};

// The picture, or nothing after a line on standard error that says where
// and why. A transparent letter takes a palette slot of its own, black.
std::optional<TextPicture> ReadTextPicture(const std::string& file, const TextPictureRules& rules);

void PutWord(std::vector<uint8_t>& out, uint16_t value);
void PutDword(std::vector<uint8_t>& out, uint32_t value);
// `count` palette entries as blue, green, red, 0; the entries past the
// picture's colours black.
void PutPalette(std::vector<uint8_t>& out, const std::vector<uint32_t>& palette, size_t count);

// Writes the bytes to `file`; false, with the file removed and a line on
// standard error, when it cannot.
bool WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes);

}  // namespace tools
