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
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxColours = 256;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

struct Picture {
  std::vector<uint32_t> palette;  // 0x00RRGGBB by colour index
  std::map<char, int> indexOf;    // letter -> colour index
  std::vector<std::string> rows;  // top row first
};

bool Fail(const std::string& file, int line, const std::string& what) {
  std::cerr << file << ":" << line << ": " << what << "\n";
  return false;
}

bool ParsePalette(const std::string& file, int lineNo, const std::string& line, Picture& picture) {
  std::istringstream in(line);
  std::string letter, colour, rest;
  if (!(in >> letter >> colour) || (in >> rest) || letter.size() != 1)
    return Fail(file, lineNo, "a palette line is a letter and a colour");
  char c = letter[0];
  if (picture.indexOf.count(c)) return Fail(file, lineNo, "letter used twice in the palette");
  if (picture.palette.size() == kMaxColours) return Fail(file, lineNo, "more than 256 colours");
  if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return Fail(file, lineNo, "a colour is RRGGBB in hexadecimal");
  picture.indexOf[c] = static_cast<int>(picture.palette.size());
  picture.palette.push_back(static_cast<uint32_t>(std::stoul(colour, nullptr, 16)));
  return true;
}

std::optional<Picture> ReadPicture(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << file << ": cannot open\n";
    return std::nullopt;
  }
  Picture picture;
  enum class Section { None, Palette, Pixels } section = Section::None;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line == "palette") {
      section = Section::Palette;
    } else if (line == "pixels") {
      section = Section::Pixels;
    } else if (section == Section::Palette) {
      if (!ParsePalette(file, lineNo, line, picture)) return std::nullopt;
    } else if (section == Section::Pixels) {
      if (!picture.rows.empty() && line.size() != picture.rows[0].size()) {
        Fail(file, lineNo, "every row has as many letters as the first");
        return std::nullopt;
      }
      for (char c : line) {
        if (!picture.indexOf.count(c)) {
          Fail(file, lineNo, std::string("letter '") + c + "' is not in the palette");
          return std::nullopt;
        }
      }
      picture.rows.push_back(line);
    } else {
      Fail(file, lineNo, "text before the palette section");
      return std::nullopt;
    }
  }
  if (picture.rows.empty()) {
    std::cerr << file << ": the picture has no rows\n";
    return std::nullopt;
  }
  return picture;
}

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutDword(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}

int BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 16 ? 4 : 8; }

std::vector<uint8_t> EncodeBmp(const Picture& picture) {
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

  for (uint32_t i = 0; i < colours; ++i) {
    uint32_t rgb = i < picture.palette.size() ? picture.palette[i] : 0;
    out.push_back(static_cast<uint8_t>(rgb));        // blue
    out.push_back(static_cast<uint8_t>(rgb >> 8));   // green
    out.push_back(static_cast<uint8_t>(rgb >> 16));  // red
    out.push_back(0);
  }

  // The leftmost pixel of each byte is in its high bits.
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const int index = picture.indexOf.at(picture.rows[y][x]);
      const int bit = x * bits;
      row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bitmap PICTURE.txt OUTPUT.bmp\n";
    return 2;
  }
  std::optional<Picture> picture = ReadPicture(argv[1]);
  if (!picture) return 1;
  std::vector<uint8_t> bmp = EncodeBmp(*picture);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
