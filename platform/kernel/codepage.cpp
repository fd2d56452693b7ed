// UTF-16 to code page 932 through one iconv descriptor, opened on first use
// and kept for the life of the process (or until a test asks for another).
// UTF-8 is utf8.cpp's.
#include "kernel/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>

namespace kernel {
namespace {

constexpr char kCodePage932[] = "CP932";  // iconv's name for it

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

bool IsCodePage932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace kernel
