// make_icon: turns the text picture of an icon into a standard .ico file.
//
//   make_icon app_icon.txt app.ico
//
// The text has a "palette" section (a letter, then RRGGBB or "transparent",
// one colour a line, in the order of the colour indexes) and a "pixels"
// section (32 rows of 32 letters, top row first). Lines starting with '#'
// and empty lines are skipped. The output holds one 32 x 32 image in 16
// colours: a BITMAPINFOHEADER with the height doubled, the 16-entry palette,
// the 4-bit colour bits and the 1-bit AND mask, both bottom row first.
// A transparent pixel is colour index 0 with its mask bit set.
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

constexpr int kSize = 32;
constexpr int kColours = 16;
constexpr int kBitsPerPixel = 4;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kDirectorySize = 6 + 16;  // ICONDIR and its one entry
constexpr uint32_t kColourRowBytes = (kSize * kBitsPerPixel + 31) / 32 * 4;
constexpr uint32_t kMaskRowBytes = (kSize + 31) / 32 * 4;

struct Picture {
  std::vector<uint32_t> palette;     // 0x00RRGGBB by colour index
  std::map<char, int> indexOf;       // letter -> colour index
  std::map<char, bool> transparent;  // letter -> AND-mask bit
  std::vector<std::string> rows;     // top row first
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
  if (picture.palette.size() == kColours) return Fail(file, lineNo, "more than 16 colours");
  uint32_t rgb = 0;
  bool isTransparent = colour == "transparent";
  if (!isTransparent) {
    if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return Fail(file, lineNo, "a colour is RRGGBB in hexadecimal, or \"transparent\"");
    rgb = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
  }
  // A transparent letter takes a palette slot of its own, black, so that
  // its index is a real colour of the image.
  picture.indexOf[c] = static_cast<int>(picture.palette.size());
  picture.transparent[c] = isTransparent;
  picture.palette.push_back(rgb);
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
      if (line.size() != kSize) {
        Fail(file, lineNo, "a row has 32 letters");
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
  if (picture.rows.size() != kSize) {
    std::cerr << file << ": the picture has " << picture.rows.size() << " rows, not 32\n";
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

std::vector<uint8_t> EncodeIco(const Picture& picture) {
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

  for (int i = 0; i < kColours; ++i) {
    uint32_t rgb = i < static_cast<int>(picture.palette.size()) ? picture.palette[i] : 0;
    out.push_back(static_cast<uint8_t>(rgb));        // blue
    out.push_back(static_cast<uint8_t>(rgb >> 8));   // green
    out.push_back(static_cast<uint8_t>(rgb >> 16));  // red
    out.push_back(0);
  }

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_icon PICTURE.txt OUTPUT.ico\n";
    return 2;
  }
  std::optional<Picture> picture = ReadPicture(argv[1]);
  if (!picture) return 1;
  std::vector<uint8_t> ico = EncodeIco(*picture);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
