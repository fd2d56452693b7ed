// The thread's last error value, as the platform keeps it: every API
// function that fails sets it; a success leaves it as it was. And the
// system's text for an error code.
#include <windows.h>

#include <algorithm>
#include <string>

#include "kernel/errors.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;  // the UI thread's last error
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

// Only the system's own messages (FORMAT_MESSAGE_FROM_SYSTEM with
// FORMAT_MESSAGE_IGNORE_INSERTS), in the user's language (0), into the
// caller's buffer; answers the units written before the terminator. Unlike
// the platform's texts, the system's end with no period and no line end.
// A code without a text fails with ERROR_MR_MID_NOT_FOUND.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
  (void)arguments;
  if (flags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS) || source != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (languageId != 0) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string text = kernel::SystemErrorText(messageId);
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (text.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}
