// FormatMessageW: the system's text for an error code (the last error
// itself is kept in last_error.cpp).
#include <windows.h>

#include <algorithm>
#include <string>

#include "kernel/errors.h"
#include "kernel/fail.h"

// Only the system's own messages (FORMAT_MESSAGE_FROM_SYSTEM with
// FORMAT_MESSAGE_IGNORE_INSERTS), in the user's language (0), into the
// caller's buffer; answers the units written before the terminator. Unlike
// the platform's texts, the system's end with no period and no line end.
// A code without a text fails with ERROR_MR_MID_NOT_FOUND.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
  (void)arguments;
  if (flags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS) || source != nullptr)
    return kernel::Fail(ERROR_NOT_SUPPORTED);
  if (languageId != 0) return kernel::Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
  if (buffer == nullptr || size == 0) return kernel::Fail(ERROR_INVALID_PARAMETER);
  const std::u16string text = kernel::SystemErrorText(messageId);
  if (text.empty()) return kernel::Fail(ERROR_MR_MID_NOT_FOUND);
  if (text.size() >= size) return kernel::Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}
