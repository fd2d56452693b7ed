/*
 * Turns a line-based text drawing into a checked picture of colour indexes, and provides the byte
 * writers for putting such a picture into a binary file. ReadTextPicture walks the file once and
 * hands each line to ParsePalette or CheckRow, depending on the last section heading. Both work on
 * the same TextPicture, so a letter has to be defined before the first row that uses it. The first
 * bad line ends the read with one message and no picture. The Put functions only append to the
 * caller's buffer, which WriteBytes then stores in one go.
 */
#include "text_picture.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tools {

namespace {

// Returns false so that a checker can report and give up in one return statement.
bool Fail(const std::string& file, int line, const std::string& what) {
  std::cerr << file << ":" << line << ": " << what << "\n";
  return false;
}

bool ParsePalette(const std::string& file, int lineNo, const std::string& line, const TextPictureRules& rules,
                  TextPicture& picture) {
  std::istringstream in(line);
  std::string letter, colour, rest;
  // Reading a third word must fail, so trailing text on the line is refused as well.
  if (!(in >> letter >> colour) || (in >> rest) || letter.size() != 1)
    return Fail(file, lineNo, "a palette line is a letter and a colour");
  char c = letter[0];
  if (picture.indexOf.count(c)) return Fail(file, lineNo, "letter used twice in the palette");
  // Tested before the colour is added: with a limit of 16, the seventeenth letter is refused.
  if (picture.palette.size() == rules.maxColours)
    return Fail(file, lineNo, "more than " + std::to_string(rules.maxColours) + " colours");
  uint32_t rgb = 0;
  bool isTransparent = rules.allowTransparent && colour == "transparent";
  if (!isTransparent) {
    if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return Fail(file, lineNo,
                  rules.allowTransparent ? "a colour is RRGGBB in hexadecimal, or \"transparent\""
                                         : "a colour is RRGGBB in hexadecimal");
    // The check above leaves exactly six hex digits, so stoul can neither throw nor exceed
    // 0xFFFFFF.
    rgb = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
  }
  // A transparent letter takes a palette slot of its own, black, so that
  // its index is a real colour of the image.
  picture.indexOf[c] = static_cast<int>(picture.palette.size());
  picture.transparent[c] = isTransparent;
  picture.palette.push_back(rgb);
  return true;
}

bool CheckRow(const std::string& file, int lineNo, const std::string& line, const TextPictureRules& rules,
              const TextPicture& picture) {
  if (rules.width && line.size() != rules.width)
    return Fail(file, lineNo, "a row has " + std::to_string(rules.width) + " letters");
  // With no fixed width, the first row is accepted at its own length and sets the length for the
  // rest.
  if (!picture.rows.empty() && line.size() != picture.rows[0].size())
    return Fail(file, lineNo, "every row has as many letters as the first");
  for (char c : line)
    if (!picture.indexOf.count(c))
      return Fail(file, lineNo, std::string("letter '") + c + "' is not in the palette");
  return true;
}

}  // namespace

std::optional<TextPicture> ReadTextPicture(const std::string& file, const TextPictureRules& rules) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << file << ": cannot open\n";
    return std::nullopt;
  }
  TextPicture picture;
  enum class Section { None, Palette, Pixels } section = Section::None;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    // getline leaves the carriage return of a CRLF file, which would hide the section headings and
    // make each row one letter too long.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line == "palette") {
      section = Section::Palette;
    } else if (line == "pixels") {
      section = Section::Pixels;
    } else if (section == Section::Palette) {
      if (!ParsePalette(file, lineNo, line, rules, picture)) return std::nullopt;
    } else if (section == Section::Pixels) {
      if (!CheckRow(file, lineNo, line, rules, picture)) return std::nullopt;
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
  if (rules.height && picture.rows.size() != rules.height) {
    std::cerr << file << ": the picture has " << picture.rows.size() << " rows, not " << rules.height << "\n";
    return std::nullopt;
  }
  return picture;
}

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low word first, so 0x11223344 is stored as 44 33 22 11.
void PutDword(std::vector<uint8_t>& out, uint32_t value) {
  PutWord(out, static_cast<uint16_t>(value));
  PutWord(out, static_cast<uint16_t>(value >> 16));
}

void PutPalette(std::vector<uint8_t>& out, const std::vector<uint32_t>& palette, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Padding keeps the table at exactly count * 4 bytes: 3 colours with a count of 16 still give
    // 64.
    uint32_t rgb = i < palette.size() ? palette[i] : 0;
    out.push_back(static_cast<uint8_t>(rgb));        // blue
    out.push_back(static_cast<uint8_t>(rgb >> 8));   // green
    out.push_back(static_cast<uint8_t>(rgb >> 16));  // red
    out.push_back(0);
  }
}

bool WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the one test after it catches a failed open, write or
  // flush.
  out.close();
  if (!out) {
    std::cerr << file << ": cannot write\n";
    std::remove(file.c_str());
    return false;
  }
  return true;
}

}  // namespace tools
