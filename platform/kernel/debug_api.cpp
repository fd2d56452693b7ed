// OutputDebugStringW: the program's lines for whoever looks after it. The
// platform hands the text to an attached debugger; here the debugger is
// whoever reads standard error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/codepage.h"

// Writes the text as UTF-8 on standard error, as one line: "tarnel: " before
// it, like the platform's own lines, and a line end after it (the platform
// adds neither). A lone surrogate is written as U+FFFD. A null text writes
// nothing; the call sets no last error.
void OutputDebugStringW(LPCWSTR outputString) {
  if (outputString == nullptr) return;
  const std::string line = "tarnel: " + kernel::ConvertToUtf8(std::u16string_view(outputString)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
