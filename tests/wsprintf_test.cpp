// wsprintfW and lstrlenW.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace {

// Table-driven checks of the text, terminator and return value that wsprintfW gives, and of the
// length lstrlenW counts. Each formatting row wraps its call in a lambda, because the variadic
// arguments differ in number and type from row to row. The loops hand that lambda a buffer filled
// with '#', then compare what came back with the row's expected text. One test covers the
// directives with short outputs, the next drives the output into its length limit, and the
// lstrlenW test keeps a table of its own.
struct FormatCase {
  const char* name;
  std::function<int(LPWSTR)> format;  // one wsprintfW call into the buffer
  // Excludes the terminator. Its size doubles as the expected return value, so a row states no
  // separate count.
  std::u16string expected;
};

TEST(Wsprintf, Formats) {
  // No terminating zero here: the "%.3s" row must stop after three units, as a fourth read would
  // leave the array.
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  // The width counts the sign: "%05d" of -42 is the sign, two zeros and 42, five units in all.
  // With '-' the padding moves to the right and becomes spaces, even if '0' is given too.
  const FormatCase cases[] = {
      {"plain text", [](LPWSTR b) { return wsprintfW(b, u"OUT"); }, u"OUT"},
      {"empty format", [](LPWSTR b) { return wsprintfW(b, u""); }, u""},
      {"label with number", [](LPWSTR b) { return wsprintfW(b, u"HOLE %d", 10); }, u"HOLE 10"},
      {"zero", [](LPWSTR b) { return wsprintfW(b, u"%d", 0); }, u"0"},
      {"negative", [](LPWSTR b) { return wsprintfW(b, u"%d", -42); }, u"-42"},
      {"INT_MIN", [](LPWSTR b) { return wsprintfW(b, u"%d", INT_MIN); }, u"-2147483648"},
      {"INT_MAX", [](LPWSTR b) { return wsprintfW(b, u"%d", INT_MAX); }, u"2147483647"},
      {"%i negative", [](LPWSTR b) { return wsprintfW(b, u"%i", -7); }, u"-7"},
      {"%u of -1", [](LPWSTR b) { return wsprintfW(b, u"%u", -1); }, u"4294967295"},
      {"%u", [](LPWSTR b) { return wsprintfW(b, u"%u", 3000000000u); }, u"3000000000"},
      {"%x", [](LPWSTR b) { return wsprintfW(b, u"%x", 0xBEEF); }, u"beef"},
      {"%X", [](LPWSTR b) { return wsprintfW(b, u"%X", 0xABCDEF); }, u"ABCDEF"},
      {"%x of -1", [](LPWSTR b) { return wsprintfW(b, u"%x", -1); }, u"ffffffff"},
      {"%x of 0", [](LPWSTR b) { return wsprintfW(b, u"%x", 0); }, u"0"},
      {"%c", [](LPWSTR b) { return wsprintfW(b, u"[%c]", u'山'); }, u"[山]"},
      {"%s", [](LPWSTR b) { return wsprintfW(b, u"<%s>", u"名前"); }, u"<名前>"},
      {"%s of null", [](LPWSTR b) { return wsprintfW(b, u"%s", static_cast<LPCWSTR>(nullptr)); }, u"(null)"},
      {"%s holding a directive", [](LPWSTR b) { return wsprintfW(b, u"%s", u"%d%%"); }, u"%d%%"},
      {"percent", [](LPWSTR b) { return wsprintfW(b, u"100%%"); }, u"100%"},
      {"width", [](LPWSTR b) { return wsprintfW(b, u"%5d", 42); }, u"   42"},
      {"width left", [](LPWSTR b) { return wsprintfW(b, u"%-5d|", 42); }, u"42   |"},
      {"zero pad", [](LPWSTR b) { return wsprintfW(b, u"%05d", 42); }, u"00042"},
      {"zero pad after the sign", [](LPWSTR b) { return wsprintfW(b, u"%05d", -42); }, u"-0042"},
      {"minus beats zero", [](LPWSTR b) { return wsprintfW(b, u"%-05d|", -42); }, u"-42  |"},
      {"width narrower than the number", [](LPWSTR b) { return wsprintfW(b, u"%2d", -12345); }, u"-12345"},
      {"zero padded hex", [](LPWSTR b) { return wsprintfW(b, u"%08X", 0xBEEF); }, u"0000BEEF"},
      {"string width", [](LPWSTR b) { return wsprintfW(b, u"%5s", u"ab"); }, u"   ab"},
      {"string width left", [](LPWSTR b) { return wsprintfW(b, u"%-5s|", u"ab"); }, u"ab   |"},
      {"string precision", [](LPWSTR b) { return wsprintfW(b, u"%.2s", u"abcdef"); }, u"ab"},
      {"string width and precision", [](LPWSTR b) { return wsprintfW(b, u"%5.2s", u"abcdef"); }, u"   ab"},
      {"precision 0", [](LPWSTR b) { return wsprintfW(b, u"[%.0s]", u"abc"); }, u"[]"},
      {"precision past the end", [](LPWSTR b) { return wsprintfW(b, u"%.10s", u"abc"); }, u"abc"},
      {"precision reads no further",
       [&unterminated](LPWSTR b) { return wsprintfW(b, u"%.3s", unterminated); }, u"xyz"},
      {"char width", [](LPWSTR b) { return wsprintfW(b, u"%3c", u'x'); }, u"  x"},
      {"zero pad applies to strings too", [](LPWSTR b) { return wsprintfW(b, u"%05s", u"ab"); }, u"000ab"},
      {"zero padded char", [](LPWSTR b) { return wsprintfW(b, u"%03c", u'x'); }, u"00x"},
      {"unknown letter is written", [](LPWSTR b) { return wsprintfW(b, u"%q"); }, u"q"},
      {"trailing percent", [](LPWSTR b) { return wsprintfW(b, u"abc%"); }, u"abc"},
      {"score line",
       [](LPWSTR b) { return wsprintfW(b, u"%d,%d,%d,%d\r\n", INT_MIN, INT_MIN, INT_MIN, INT_MIN); },
       u"-2147483648,-2147483648,-2147483648,-2147483648\r\n"},
      {"arguments in order", [](LPWSTR b) { return wsprintfW(b, u"%s=%d/%c", u"n", 5, u'!'); }, u"n=5/!"},
  };
  for (const FormatCase& c : cases) {
    // Names the row in a failure message. The EXPECT checks let the remaining rows run after one
    // fails.
    SCOPED_TRACE(c.name);
    // wsprintfW is not told this size, so each row must fit. The score line is the longest: 4 * 11
    // + 3 commas + 2 for the line end = 49 units, and the zero makes 50.
    WCHAR buffer[64];
    // With this filler a missing terminator shows up as '#' where the last check wants 0.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const int written = c.format(buffer);
    EXPECT_EQ(written, static_cast<int>(c.expected.size()));
    // Built by length, so the text comparison does not depend on the terminator.
    EXPECT_EQ(std::u16string(buffer, c.expected.size()), c.expected);
    EXPECT_EQ(buffer[c.expected.size()], 0);
  }
}

// The limit includes the terminator, which leaves 1023 units of text. The return value counts the
// units written, not the length the full text would have had.
TEST(Wsprintf, OutputStopsAt1024UnitsWithTerminator) {
  const std::u16string longText(2000, u'a');
  // The cut can fall inside a number: a field 1020 wide leaves 1023 - 1020 = 3 units, so -12345
  // ends as "-12". The huge width does not fit in 32 bits, yet it must still act as a very wide
  // field.
  const FormatCase cases[] = {
      {"long string", [&longText](LPWSTR b) { return wsprintfW(b, u"%s", longText.c_str()); },
       std::u16string(1023, u'a')},
      {"long format text", [&longText](LPWSTR b) { return wsprintfW(b, longText.c_str()); },
       std::u16string(1023, u'a')},
      {"wide field", [](LPWSTR b) { return wsprintfW(b, u"%2000d", 7); }, std::u16string(1023, u' ')},
      {"huge width", [](LPWSTR b) { return wsprintfW(b, u"%99999999999d", 7); }, std::u16string(1023, u' ')},
      {"cut inside the last field", [](LPWSTR b) { return wsprintfW(b, u"%1020s%d", u"", -12345); },
       std::u16string(1020, u' ') + u"-12"},
      {"exactly 1023 fit", [](LPWSTR b) { return wsprintfW(b, u"%1022s%c", u"", u'z'); },
       std::u16string(1022, u' ') + u"z"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps 1100 - 1024 = 76 filler units behind the limit, where an overrun would show.
    std::u16string buffer(1100, u'#');
    const int written = c.format(buffer.data());
    EXPECT_EQ(written, static_cast<int>(c.expected.size()));
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(buffer[c.expected.size()], 0);
    EXPECT_EQ(buffer.substr(1024), std::u16string(1100 - 1024, u'#'));  // nothing past 1024 units
  }
}

// Lengths are in UTF-16 units, not characters, so U+1F600 counts as 2. A null pointer gives 0, the
// same as an empty string.
TEST(Lstrlen, CountsUnitsBeforeTheZero) {
  struct Case {
    const char* name;
    LPCWSTR text;
    int length;
  };
  const Case cases[] = {
      {"empty", u"", 0},     {"ascii", u"Tarnel", 6},
      {"kanji", u"山田", 2}, {"surrogate pair is two units", u"\U0001F600", 2},
      {"null", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lstrlenW(c.text), c.length);
  }
}

}  // namespace
