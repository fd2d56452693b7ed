// wsprintfW and lstrlenW: the platform's small formatter for UTF-16 text.
#include <windows.h>

#include <cstdarg>
#include <string_view>

#include "kernel/fail.h"

namespace {

constexpr int kMaxOutput = 1024;  // units the formatter writes, terminator included

// Collects output units and drops everything past kMaxOutput - 1, which
// leaves room for the terminator.
class Output {
 public:
  explicit Output(LPWSTR buffer) : m_buffer(buffer) {}

  void Put(WCHAR unit) {
    if (m_length < kMaxOutput - 1) {
      m_buffer[m_length++] = unit;
    }
  }
  void Put(std::u16string_view text) {
    for (WCHAR unit : text) Put(unit);
  }
  void Repeat(WCHAR unit, int count) {
    for (int i = 0; i < count; ++i) Put(unit);
  }
  int Finish() {
    m_buffer[m_length] = 0;
    return m_length;
  }

 private:
  LPWSTR m_buffer;
  int m_length = 0;
};

struct FieldFormat {
  bool leftAlign = false;  // '-': pad on the right with spaces
  bool zeroPad = false;    // '0': pad with zeros, after the sign of a number
  int width = 0;
  int precision = -1;  // for %s: at most this many units; -1 when none
};

// A field is the sign (if any) and the body, padded out to the width.
void PutField(Output& out, const FieldFormat& field, std::u16string_view sign, std::u16string_view body) {
  const int length = static_cast<int>(sign.size() + body.size());
  const int padding = field.width > length ? field.width - length : 0;
  if (field.leftAlign) {
    out.Put(sign);
    out.Put(body);
    out.Repeat(u' ', padding);
  } else if (field.zeroPad) {
    out.Put(sign);
    out.Repeat(u'0', padding);
    out.Put(body);
  } else {
    out.Repeat(u' ', padding);
    out.Put(sign);
    out.Put(body);
  }
}

// Digits of `value` in the given base, written backwards into `digits`.
std::u16string_view FormatUnsigned(WCHAR (&digits)[16], uint32_t value, uint32_t base, bool upperCase) {
  const char16_t* symbols = upperCase ? u"0123456789ABCDEF" : u"0123456789abcdef";
  int start = 16;
  do {
    digits[--start] = symbols[value % base];
    value /= base;
  } while (value != 0);
  return std::u16string_view(digits + start, static_cast<size_t>(16 - start));
}

// A number in the format string, saturated at kMaxOutput: no field can be
// wider than the whole output.
int ReadNumber(LPCWSTR& cursor) {
  int number = 0;
  while (*cursor >= u'0' && *cursor <= u'9') {
    number = number * 10 + (*cursor - u'0');
    if (number > kMaxOutput) number = kMaxOutput;
    ++cursor;
  }
  return number;
}

// Units of `text` before its zero unit, but never more than `limit` (the
// text need not be terminated within a precision).
size_t BoundedLength(LPCWSTR text, int limit) {
  size_t length = 0;
  while ((limit < 0 || length < static_cast<size_t>(limit)) && text[length] != 0) ++length;
  return length;
}

int FormatList(LPWSTR buffer, LPCWSTR format, va_list args) {
  Output out(buffer);
  LPCWSTR cursor = format;
  while (*cursor != 0) {
    if (*cursor != u'%') {
      out.Put(*cursor++);
      continue;
    }
    ++cursor;
    FieldFormat field;
    for (;; ++cursor) {
      if (*cursor == u'-') {
        field.leftAlign = true;
      } else if (*cursor == u'0') {
        field.zeroPad = true;
      } else {
        break;
      }
    }
    field.width = ReadNumber(cursor);
    if (*cursor == u'.') {
      ++cursor;
      field.precision = ReadNumber(cursor);
    }

    WCHAR digits[16];
    switch (*cursor) {
      case 0: return out.Finish();
      case u'd':
      case u'i': {
        const int value = va_arg(args, int);
        // Negating in unsigned arithmetic keeps INT_MIN exact.
        const uint32_t magnitude =
            value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        PutField(out, field, value < 0 ? u"-" : u"", FormatUnsigned(digits, magnitude, 10, false));
        break;
      }
      case u'u':
        PutField(out, field, u"", FormatUnsigned(digits, va_arg(args, unsigned int), 10, false));
        break;
      case u'x':
      case u'X':
        PutField(out, field, u"", FormatUnsigned(digits, va_arg(args, unsigned int), 16, *cursor == u'X'));
        break;
      case u'c': {
        const WCHAR unit = static_cast<WCHAR>(va_arg(args, int));
        PutField(out, field, u"", std::u16string_view(&unit, 1));
        break;
      }
      case u's': {
        LPCWSTR text = va_arg(args, LPCWSTR);
        if (text == nullptr) text = u"(null)";
        PutField(out, field, u"", std::u16string_view(text, BoundedLength(text, field.precision)));
        break;
      }
      default:
        // "%%" and any letter the formatter does not know: the letter itself.
        out.Put(*cursor);
        break;
    }
    ++cursor;
  }
  return out.Finish();
}

}  // namespace

// Like the platform's: %d %i %u %x %X %c %s %% with the '-' and '0' flags, a
// width, and a precision that counts for %s only. The output stops at 1023
// units plus the terminator; the answer is the units written before it.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  if (buffer == nullptr || format == nullptr) {
    if (buffer != nullptr) buffer[0] = 0;
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  }
  va_list args;
  va_start(args, format);
  const int written = FormatList(buffer, format, args);
  va_end(args);
  return written;
}

// The units before the zero unit; 0 for a null pointer, as on the platform.
int lstrlenW(LPCWSTR text) {
  if (text == nullptr) return 0;
  return static_cast<int>(BoundedLength(text, -1));
}
