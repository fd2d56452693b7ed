// UTF-16 and UTF-8, both ways, by hand: no library, so that a part of the
// platform built apart from the kernel (the Wayland screen's module) uses
// the same conversion.
#include <algorithm>
#include <cstdint>

#include "kernel/codepage.h"

namespace kernel {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

// Needs index < text.size(), since text[index] is read unchecked. A high surrogate as the last
// unit is no pair.
bool StartsSurrogatePair(std::u16string_view text, size_t index) {
  return IsHighSurrogate(text[index]) && index + 1 < text.size() && IsLowSurrogate(text[index + 1]);
}

std::string ConvertToUtf8(std::u16string_view text, bool* loneSurrogate) {
  if (loneSurrogate) *loneSurrogate = false;
  std::string out;
  // Three bytes is the most one unit can take; a pair takes four for its two units, so the string
  // never outgrows this.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (StartsSurrogatePair(text, i)) {
      const char32_t high = unit - 0xD800u;
      const char32_t low = text[i + 1] - 0xDC00u;
      // D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 = 0x1F600, written as
      // F0 9F 98 80.
      AppendUtf8(out, 0x10000 + (high << 10) + low);
      // Steps over the low half, which would otherwise be taken for a lone surrogate on the next
      // turn.
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacementCharacter);
      if (loneSurrogate) *loneSurrogate = true;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string ConvertFromUtf8(std::string_view bytes, bool* malformed) {
  if (malformed) *malformed = false;
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    size_t extra = 0;
    char32_t c = lead;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, below 0x80, and is refused.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    }
    // A stray continuation byte (80 to BF) or a lead from F8 up matches no branch above, so it is
    // invalid with k still 1, and one byte is skipped.
    bool valid = lead < 0x80 || extra > 0;
    size_t k = 1;
    for (; valid && k <= extra; ++k) {
      if (i + k >= bytes.size() || (static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
    }
    if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      // Skip the lead and whatever continuation bytes were read.
      out += static_cast<char16_t>(kReplacementCharacter);
      if (malformed) *malformed = true;
      // In E3 81 41 the check fails at k = 2, so two bytes go and 41 is still read as a letter. A
      // complete sequence with a refused value, such as ED A0 80, leaves k at 3 and becomes a
      // single replacement character.
      i += std::max<size_t>(k, 1);
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the pair arithmetic above: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // 0x3D and lower ten bits 0x200 give D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += 1 + extra;
  }
  return out;
}

}  // namespace kernel
