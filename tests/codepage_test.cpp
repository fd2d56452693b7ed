// WideCharToMultiByte to the ANSI code page (932) and to UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include "kernel/codepage.h"

#include <string>

namespace {

// The size of bytes is also the expected return value, so a terminator has to be counted in it.
// UTF-8 rows carry FALSE in usedDefault only as a filler, as no flag is handed over for them.
struct ConversionCase {
  const char* name;
  UINT codePage;
  std::u16string text;  // the units handed over
  int count;            // -1: up to and including the zero unit
  std::string bytes;    // everything the conversion answers, terminator included
  BOOL usedDefault;     // CP_ACP only
};

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each row goes through three calls: one that asks for the size, one with a buffer of exactly that
// size, and one with a byte too few. Together they show that the size answered is enough, that it
// is not exceeded, and that a shorter buffer is refused whole.
TEST(WideCharToMultiByte, Converts) {
  using namespace std::string_literals;
  // The s suffix keeps zeros inside a literal: "Tarnel\0"s has 7 bytes, where a plain literal
  // would end at the first zero. Literals are split before a b because a hex escape takes in every
  // hex digit that follows, and b is one. A surrogate pair gives one default character, but each
  // lone surrogate gives one of its own.
  const ConversionCase cases[] = {
      {"ascii", CP_ACP, u"Tarnel", -1, "Tarnel\0"s, FALSE},
      {"kanji", CP_ACP, u"山田", -1, "\x8E\x52\x93\x63\0"s, FALSE},
      {"fullwidth tilde", CP_ACP, u"\uFF5E", -1, "\x81\x60\0"s, FALSE},
      {"circled one", CP_ACP, u"①", -1, "\x87\x40\0"s, FALSE},
      {"halfwidth katakana is one byte", CP_ACP, u"ｱ", -1, "\xB1\0"s, FALSE},
      {"empty text is its terminator", CP_ACP, u"", -1, "\0"s, FALSE},
      {"counted text has no terminator", CP_ACP, u"abc", 2, "ab", FALSE},
      {"counted zero unit is converted", CP_ACP, u"a\0b"s, 3, "a\0b"s, FALSE},
      {"character 932 lacks", CP_ACP, u"caf\u00E9!", -1, "caf?!\0"s, TRUE},
      {"hangul between kanji", CP_ACP, u"山가나田", -1, "\x8E\x52??\x93\x63\0"s, TRUE},
      {"surrogate pair is one default", CP_ACP, u"a\U0001F600b", -1, "a?b\0"s, TRUE},
      {"two pairs in a row", CP_ACP, u"\U0001F600\U0001F601", -1, "??\0"s, TRUE},
      {"lone high surrogate", CP_ACP,
       u"a\xD800"
       "b",
       -1, "a?b\0"s, TRUE},
      {"lone low surrogate", CP_ACP,
       u"a\xDC00"
       "b",
       -1, "a?b\0"s, TRUE},
      {"low before high is two lone ones", CP_ACP, u"\xDC00\xD800", -1, "??\0"s, TRUE},
      {"high surrogate ends counted text", CP_ACP, u"a\xD800", 2, "a?", TRUE},
      {"long text crosses the converter's chunks", CP_ACP, std::u16string(300, u'山'), -1,
       Repeat("\x8E\x52", 300) + "\0"s, FALSE},
      {"utf-8 ascii", CP_UTF8, u"Tarnel", -1, "Tarnel\0"s, FALSE},
      {"utf-8 two and three bytes", CP_UTF8, u"\u00E9山", -1, "\xC3\xA9\xE5\xB1\xB1\0"s, FALSE},
      {"utf-8 surrogate pair", CP_UTF8, u"\U0001F600", -1, "\xF0\x9F\x98\x80\0"s, FALSE},
      {"utf-8 lone surrogate", CP_UTF8,
       u"a\xD800"
       "b",
       -1,
       "a\xEF\xBF\xBD"
       "b\0"s,
       FALSE},
      {"utf-8 counted text", CP_UTF8, u"山田", 1, "\xE5\xB1\xB1", FALSE},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int expectedSize = static_cast<int>(c.bytes.size());
    // Stays null for UTF-8, where handing over a flag is itself an error, as RejectsBadArguments
    // checks.
    BOOL* usedDefault = nullptr;
    // 2 is neither TRUE nor FALSE, so a flag the call leaves unwritten can't match the expected
    // value.
    BOOL used = 2;
    if (c.codePage == CP_ACP) usedDefault = &used;

    // A size of 0 with no buffer asks for the bytes needed and writes no text. For the 300 kanji
    // that is 300 * 2 + 1 = 601.
    EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, c.text.data(), c.count, nullptr, 0, nullptr, usedDefault),
              expectedSize);

    // Four filler bytes lie beyond the size that is handed over, so a write past the end shows up
    // in them instead of running off the buffer.
    std::string buffer(c.bytes.size() + 4, '\x5A');
    used = 2;
    // The size passed has no slack, so this also shows that an exact fit is accepted.
    ASSERT_EQ(WideCharToMultiByte(c.codePage, 0, c.text.data(), c.count, buffer.data(), expectedSize, nullptr,
                                  usedDefault),
              expectedSize);
    EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes);
    EXPECT_EQ(buffer.substr(c.bytes.size()), "\x5A\x5A\x5A\x5A");  // nothing past the answer
    if (usedDefault != nullptr) {
      EXPECT_EQ(used, c.usedDefault);
    }

    // Empty text needs only its terminator, so one byte less would be a size of 0 and be answered
    // with 1 instead of an error.
    if (expectedSize > 1) {  // a size of 0 would be the size question
      std::string small(c.bytes.size(), '\x5A');
      SetLastError(ERROR_SUCCESS);
      EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, c.text.data(), c.count, small.data(), expectedSize - 1,
                                    nullptr, nullptr),
                0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      // Not even the characters that would have fitted are written.
      EXPECT_EQ(small, std::string(c.bytes.size(), '\x5A'));
    }
  }
}

// The text has two characters that 932 lacks, the hangul and the surrogate pair, and each is
// replaced by the whole given default. With the two-byte one the answer is 1 + 2 + 1 + 2 + 1 = 7
// bytes.
TEST(WideCharToMultiByte, GivenDefaultCharacter) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* defaultChar;
    std::string bytes;
  };
  const Case cases[] = {
      {"single byte", "*", "a*b*\0"s},
      {"fullwidth question mark", "\x81\x48",
       "a\x81\x48"
       "b\x81\x48\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16] = {};
    BOOL used = FALSE;
    const int size =
        WideCharToMultiByte(CP_ACP, 0, u"a가b\U0001F600", -1, buffer, sizeof buffer, c.defaultChar, &used);
    // The string is built from the returned size so that the terminator is compared too; a failed
    // call's 0 gives an empty string.
    EXPECT_EQ(std::string(buffer, size > 0 ? size : 0), c.bytes);
    EXPECT_EQ(used, TRUE);
  }
}

// A system without the converter converts nothing to code page 932, and
// says so; UTF-8 needs no converter.
TEST(WideCharToMultiByte, WithoutAConverterNothingConverts) {
  // The replacement outlasts this call, so the converter must be put back before the test ends or
  // later conversions to 932 would fail too. The checks in between are EXPECTs, which carry on
  // after a failure and so still reach the line that restores it.
  kernel::UseCodePageConverterForTesting("TARNEL-NO-SUCH-CODE-PAGE");
  char buffer[16] = {};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, buffer, sizeof buffer, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, buffer, sizeof buffer, nullptr, nullptr), 4);
  kernel::UseCodePageConverterForTesting(nullptr);
  // Shows that the normal converter is back: two bytes for the kanji and one for the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"山", -1, buffer, sizeof buffer, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(buffer), "\x8E\x52");
}

// Each row breaks one rule and keeps the others, so the error can be put down to that rule. The
// two short buffers miss by one byte: "ab" with its terminator needs 3 and gets 2, and one counted
// kanji needs 2 and gets 1.
TEST(WideCharToMultiByte, RejectsBadArguments) {
  struct Case {
    const char* name;
    UINT codePage;
    DWORD flags;
    const char16_t* text;
    int count;
    bool withBuffer;
    int size;
    const char* defaultChar;
    bool withUsedFlag;
    DWORD error;
  };
  const Case cases[] = {
      {"unknown code page", 1252, 0, u"a", -1, true, 8, nullptr, false, ERROR_INVALID_PARAMETER},
      {"flags", CP_ACP, 0x400, u"a", -1, true, 8, nullptr, false, ERROR_INVALID_FLAGS},
      {"null text", CP_ACP, 0, nullptr, -1, true, 8, nullptr, false, ERROR_INVALID_PARAMETER},
      {"count 0", CP_ACP, 0, u"a", 0, true, 8, nullptr, false, ERROR_INVALID_PARAMETER},
      {"count -2", CP_ACP, 0, u"a", -2, true, 8, nullptr, false, ERROR_INVALID_PARAMETER},
      {"negative size", CP_ACP, 0, u"a", -1, true, -1, nullptr, false, ERROR_INVALID_PARAMETER},
      {"size without buffer", CP_ACP, 0, u"a", -1, false, 8, nullptr, false, ERROR_INVALID_PARAMETER},
      {"utf-8 with default character", CP_UTF8, 0, u"a", -1, true, 8, "?", false, ERROR_INVALID_PARAMETER},
      {"utf-8 with default flag", CP_UTF8, 0, u"a", -1, true, 8, nullptr, true, ERROR_INVALID_PARAMETER},
      {"too small by the terminator", CP_ACP, 0, u"ab", -1, true, 2, nullptr, false,
       ERROR_INSUFFICIENT_BUFFER},
      {"half a double-byte character", CP_ACP, 0, u"山", 1, true, 1, nullptr, false,
       ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused call must leave both the buffer and the flag as they were, so both start with
    // values that can be recognised afterwards.
    char buffer[8] = "unused";
    BOOL used = 2;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.text, c.count, c.withBuffer ? buffer : nullptr,
                                  c.size, c.defaultChar, c.withUsedFlag ? &used : nullptr),
              0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_STREQ(buffer, "unused");
    EXPECT_EQ(used, 2);
  }
}

}  // namespace

// A malformed sequence becomes one U+FFFD however many bytes it has, and decoding resumes at the
// next byte that can start a character, so the b after a cut E5 survives. Plain bit arithmetic
// would turn C0 AF into 2F, ED A0 80 into D800 and F4 90 80 80 into 110000; all three are refused.
TEST(Utf8, DecodesWellFormedTextAndReplacesEachMalformedSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
    bool malformed;
  };
  const Case cases[] = {
      {"ascii", "Tarnel", u"Tarnel", false},
      {"japanese", "\xE5\xB1\xB1\xE7\x94\xB0", u"山田", false},
      {"a pair from four bytes", "\xF0\x9F\x98\x80", u"\U0001F600", false},
      {"a stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFD"
       "b",
       true},
      {"a cut sequence at the end", "a\xE5\xB1", u"a\uFFFD", true},
      {"a cut sequence before ascii",
       "\xE5"
       "b",
       u"\uFFFD"
       "b",
       true},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD", true},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD", true},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD", true},
      {"a byte no sequence starts with", "\xFF", u"\uFFFD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so the check fails unless the call writes the
    // flag.
    bool malformed = !c.malformed;
    EXPECT_EQ(kernel::ConvertFromUtf8(c.bytes, &malformed), c.expected);
    EXPECT_EQ(malformed, c.malformed);
  }
  // The other direction: a lone surrogate has no UTF-8 form, so it is written as U+FFFD, the bytes
  // EF BF BD, and reported.
  bool lone = false;
  EXPECT_EQ(kernel::ConvertToUtf8(u"a\xD800", &lone), "a\xEF\xBF\xBD");
  EXPECT_TRUE(lone);
  // The flag is still true from the call before, so this also shows that well-formed text clears
  // it.
  EXPECT_EQ(kernel::ConvertToUtf8(u"\U0001F600", &lone), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(lone);
}
