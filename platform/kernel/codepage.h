// UTF-16 to multibyte text: the device's ANSI code page 932 (Japanese
// Shift JIS, through iconv) and UTF-8, both ways. The only code that knows
// iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kernel {

struct MultiByteText {
  std::string bytes;
  bool usedDefaultChar = false;  // some character became the default character
};

// Converts every unit of `text`, zero units included. A character that code
// page 932 lacks, a surrogate pair (932 has no character beyond the BMP) and
// a lone surrogate each become one `defaultChar` (its bytes as given) and the
// rest of the text is kept. Empty when the converter cannot be opened.
std::optional<MultiByteText> ConvertToCodePage932(std::u16string_view text, std::string_view defaultChar);

// The test hook: the conversions to code page 932 go through iconv's
// converter to `iconvName` from now on, as if the system had only that one
// (a name iconv does not know: as if it had none); null goes back to 932.
void UseCodePageConverterForTesting(const char* iconvName);

// Whether the units at `index` of `text` are a surrogate pair.
bool StartsSurrogatePair(std::u16string_view text, size_t index);

// Converts every unit of `text`; a lone surrogate becomes U+FFFD. When
// `loneSurrogate` is given it says whether there was one.
std::string ConvertToUtf8(std::u16string_view text, bool* loneSurrogate = nullptr);

// UTF-8 to UTF-16. Each malformed sequence (a cut or stray byte, an
// overlong form, an encoded surrogate, a value beyond U+10FFFF) becomes
// U+FFFD; when `malformed` is given it says whether there was one.
std::u16string ConvertFromUtf8(std::string_view bytes, bool* malformed = nullptr);

// Whether `byte` starts a two-byte character in code page 932.
bool IsCodePage932LeadByte(unsigned char byte);

}  // namespace kernel
