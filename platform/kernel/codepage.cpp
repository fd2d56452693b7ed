// UTF-16 to code page 932 through one iconv descriptor, opened on first use
// and kept for the life of the process (or until a test asks for another),
// and UTF-16 to UTF-8 by hand.
#include "kernel/codepage.h"

#include <algorithm>

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>

namespace kernel {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr char kCodePage932[] = "CP932";  // iconv's name for it

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool StartsSurrogatePair(std::u16string_view text, size_t index) {
  return IsHighSurrogate(text[index]) && index + 1 < text.size() && IsLowSurrogate(text[index + 1]);
}

// The one descriptor from the program's UTF-16 (native byte order, like a
// char16_t array in memory) to code page 932. It is used on the UI thread
// only, and reset before each conversion.
class CodePage932Converter {
 public:
  CodePage932Converter() { Open(kCodePage932); }
  ~CodePage932Converter() { Close(); }
  CodePage932Converter(const CodePage932Converter&) = delete;
  CodePage932Converter& operator=(const CodePage932Converter&) = delete;

  bool IsOpen() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }
  iconv_t Descriptor() const { return m_descriptor; }

  void Open(const char* codePage) {
    Close();
    m_descriptor = iconv_open(codePage, std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE");
  }

 private:
  void Close() {
    if (IsOpen()) iconv_close(m_descriptor);
    m_descriptor = reinterpret_cast<iconv_t>(-1);
  }

  iconv_t m_descriptor = reinterpret_cast<iconv_t>(-1);
};

CodePage932Converter& SharedConverter() {
  static CodePage932Converter converter;
  return converter;
}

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

std::optional<MultiByteText> ConvertToCodePage932(std::u16string_view text, std::string_view defaultChar) {
  CodePage932Converter& converter = SharedConverter();
  if (!converter.IsOpen()) {
    return std::nullopt;
  }
  iconv_t descriptor = converter.Descriptor();
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);

  MultiByteText result;
  result.bytes.reserve(text.size() * 2);
  // iconv never writes through its input pointer; its signature just is not const.
  const char* const start = reinterpret_cast<const char*>(text.data());
  char* in = const_cast<char*>(start);
  size_t inLeft = text.size() * sizeof(char16_t);
  while (inLeft > 0) {
    char chunk[256];
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    const size_t converted = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    result.bytes.append(chunk, static_cast<size_t>(out - chunk));
    if (converted != static_cast<size_t>(-1) || error == E2BIG) {
      continue;
    }
    if (error != EILSEQ && error != EINVAL) {
      return std::nullopt;
    }
    // iconv stopped in front of a character it cannot convert: one that
    // 932 lacks, a pair beyond the BMP, or a lone surrogate (EINVAL when
    // it is the last unit). That character becomes the default character.
    const size_t index = static_cast<size_t>(in - start) / sizeof(char16_t);
    const size_t skipped = (StartsSurrogatePair(text, index) ? 2 : 1) * sizeof(char16_t);
    in += skipped;
    inLeft -= skipped;
    result.bytes.append(defaultChar);
    result.usedDefaultChar = true;
  }
  return result;
}

void UseCodePageConverterForTesting(const char* iconvName) {
  SharedConverter().Open(iconvName ? iconvName : kCodePage932);
}

std::string ConvertToUtf8(std::u16string_view text, bool* loneSurrogate) {
  if (loneSurrogate) *loneSurrogate = false;
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (StartsSurrogatePair(text, i)) {
      const char32_t high = unit - 0xD800u;
      const char32_t low = text[i + 1] - 0xDC00u;
      AppendUtf8(out, 0x10000 + (high << 10) + low);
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
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    }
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
      i += std::max<size_t>(k, 1);
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += 1 + extra;
  }
  return out;
}

bool IsCodePage932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace kernel
