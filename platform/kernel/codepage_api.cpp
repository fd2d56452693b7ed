// WideCharToMultiByte for the ANSI code page (932 on this device) and UTF-8.
#include <windows.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "kernel/codepage.h"
#include "kernel/fail.h"

namespace {

using kernel::Fail;

// The default character as one character of code page 932: its lead byte and
// trail byte, or a single byte.
std::string_view DefaultCharacter932(LPCSTR defaultChar) {
  if (defaultChar == nullptr) {
    return "?";
  }
  const bool twoBytes =
      kernel::IsCodePage932LeadByte(static_cast<unsigned char>(defaultChar[0])) && defaultChar[1] != 0;
  return std::string_view(defaultChar, twoBytes ? 2 : 1);
}

}  // namespace

// As on the platform: a count of -1 converts up to and including the zero
// unit; a size of 0 answers the bytes needed; a buffer too small answers 0
// with ERROR_INSUFFICIENT_BUFFER and is left untouched (the platform fills
// what fits; nobody reads that). For CP_UTF8 the default character and its
// flag must be null, and a lone surrogate becomes U+FFFD. When the system has
// no converter for code page 932, no character maps to it:
// ERROR_NO_UNICODE_TRANSLATION.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount, LPSTR multiByte,
                        int multiByteSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (codePage != CP_ACP && codePage != CP_UTF8) return Fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  if (wideText == nullptr || wideCount == 0 || wideCount < -1) return Fail(ERROR_INVALID_PARAMETER);
  if (multiByteSize < 0 || (multiByte == nullptr && multiByteSize > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  const std::u16string_view text =
      wideCount == -1 ? std::u16string_view(wideText, std::char_traits<char16_t>::length(wideText) + 1)
                      : std::u16string_view(wideText, static_cast<size_t>(wideCount));

  kernel::MultiByteText converted;
  if (codePage == CP_UTF8) {
    converted.bytes = kernel::ConvertToUtf8(text);
  } else {
    std::optional<kernel::MultiByteText> result =
        kernel::ConvertToCodePage932(text, DefaultCharacter932(defaultChar));
    if (!result) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    converted = std::move(*result);
  }

  if (converted.bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const int size = static_cast<int>(converted.bytes.size());
  if (multiByteSize != 0) {
    if (size > multiByteSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(multiByte, converted.bytes.data(), converted.bytes.size());
  }
  if (usedDefaultChar != nullptr) {
    *usedDefaultChar = converted.usedDefaultChar ? TRUE : FALSE;
  }
  return size;
}
