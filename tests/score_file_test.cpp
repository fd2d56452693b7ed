// The score file's bytes for a Scorecard.
#include "export/score_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/heap.h"

namespace {

// The file of a new card, line by line: three commas, then 21 lines of four
// zeros.
const char kEmptyCardFile[] =
    ",,,\r\n"  // names
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"  // holes 1-6
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"  // holes 7-12
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"  // holes 13-18
    "0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "0,0,0,0\r\n";  // OUT, IN, TOTAL

// The new card's file with some of its 22 lines (numbered from 1) replaced.
std::string FileWithLines(const std::map<int, std::string>& lines) {
  std::string file;
  // A replacement stands for the whole line, so it must bring its own CR LF; nothing is added to
  // it here.
  file += lines.count(1) ? lines.at(1) : std::string(",,,\r\n");
  for (int line = 2; line <= 22; ++line) {
    file += lines.count(line) ? lines.at(line) : std::string("0,0,0,0\r\n");
  }
  return file;
}

// The signed score that an unsigned 32-bit keypad value turns into, with the bits kept: 2147483648
// becomes -2147483648 and 4294967295 becomes -1.
int32_t Stored(uint32_t keypadValue) { return static_cast<int32_t>(keypadValue); }

void SetNames(Scorecard& card, const char16_t* n1, const char16_t* n2, const char16_t* n3,
              const char16_t* n4) {
  card.SetPlayerName(1, n1);
  card.SetPlayerName(2, n2);
  card.SetPlayerName(3, n3);
  card.SetPlayerName(4, n4);
}

// `fill` gets a new card; `bytes` is the whole expected file, already in the code page.
struct FileCase {
  const char* name;
  std::function<void(Scorecard&)> fill;
  std::string bytes;
};

TEST(ScoreFile, Bytes) {
  // These four fill a name to the 254 units a card keeps and differ in how they grow in the file:
  // plain letters stay 254 bytes, the kanji take two bytes each (508), the quotes are doubled
  // inside a quoted field (510), and the commas only gain the two enclosing quotes (256).
  const std::u16string name254(254, u'a');
  const std::u16string kanji254(254, u'山');
  const std::u16string quotes254(254, u'"');
  const std::u16string commas254(254, u',');
  std::string kanji254Bytes;
  for (int i = 0; i < 254; ++i) kanji254Bytes += "\x8E\x52";
  // INT_MIN has the longest decimal form of a 32-bit score, 11 characters, so four of them with
  // three commas and CR LF make the longest number line, 49 bytes.
  const std::string min = "-2147483648";

  const FileCase cases[] = {
      {"new card", [](Scorecard&) {}, std::string(kEmptyCardFile)},
      {"names A, empty, C, empty", [](Scorecard& c) { SetNames(c, u"A", u"", u"C", u""); },
       FileWithLines({{1, "A,,C,\r\n"}})},
      {"4 for player 1 on hole 1", [](Scorecard& c) { c.SetScore(1, 1, 4); },
       FileWithLines({{2, "4,0,0,0\r\n"}, {20, "4,0,0,0\r\n"}, {22, "4,0,0,0\r\n"}})},
      {"5 for player 3 on hole 12", [](Scorecard& c) { c.SetScore(3, 12, 5); },
       FileWithLines({{13, "0,0,5,0\r\n"}, {21, "0,0,5,0\r\n"}, {22, "0,0,5,0\r\n"}})},
      {"keypad values past INT_MAX read back negative",
       [](Scorecard& c) {
         c.SetScore(1, 1, Stored(2147483648u));
         c.SetScore(2, 1, Stored(4294967295u));
       },
       FileWithLines(
           {{2, "-2147483648,-1,0,0\r\n"}, {20, "-2147483648,-1,0,0\r\n"}, {22, "-2147483648,-1,0,0\r\n"}})},
      {"longest line and a total that wraps",
       [](Scorecard& c) {
         for (int32_t player = 1; player <= 4; ++player) c.SetScore(player, 5, INT_MIN);
         c.SetScore(1, 14, INT_MIN);
       },
       FileWithLines({{6, min + "," + min + "," + min + "," + min + "\r\n"},
                      {20, min + "," + min + "," + min + "," + min + "\r\n"},
                      {15, min + ",0,0,0\r\n"},
                      {21, min + ",0,0,0\r\n"},
                      {22, "0," + min + "," + min + "," + min + "\r\n"}})},
      {"japanese names", [](Scorecard& c) { SetNames(c, u"山田", u"\uFF5E", u"①", u""); },
       FileWithLines({{1, "\x8E\x52\x93\x63,\x81\x60,\x87\x40,\r\n"}})},
      {"emoji becomes one question mark", [](Scorecard& c) { SetNames(c, u"A\U0001F600B", u"", u"", u""); },
       FileWithLines({{1, "A?B,,,\r\n"}})},
      {"names with a comma, a quote, CR or LF are quoted",
       [](Scorecard& c) { SetNames(c, u"Smith, J", u"say \"hi\"", u"a\rb", u"c\nd"); },
       FileWithLines({{1, "\"Smith, J\",\"say \"\"hi\"\"\",\"a\rb\",\"c\nd\"\r\n"}})},
      {"quoted japanese name and a lone quote",
       [](Scorecard& c) { SetNames(c, u"山田,太郎", u"\"", u"", u"x"); },
       FileWithLines({{1, "\"\x8E\x52\x93\x63,\x91\xBE\x98\x59\",\"\"\"\",,x\r\n"}})},
      {"other punctuation stays unquoted",
       [](Scorecard& c) { SetNames(c, u"O'Neil", u"a;b\tc", u"100%", u"\uFF0C"); },
       FileWithLines({{1, "O'Neil,a;b\tc,100%,\x81\x43\r\n"}})},
      {"254-unit names",
       [&](Scorecard& c) {
         SetNames(c, name254.c_str(), kanji254.c_str(), quotes254.c_str(), commas254.c_str());
       },
       FileWithLines({{1, std::string(254, 'a') + "," + kanji254Bytes + "," + std::string(510, '"') + ",\"" +
                              std::string(254, ',') + "\"\r\n"}})},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scorecard card;
    c.fill(card);
    const size_t blocksBefore = kernel::LocalBlocksInUse();
    EXPECT_EQ(FormatScoreFile(card), c.bytes);
    EXPECT_EQ(kernel::LocalBlocksInUse(), blocksBefore);  // every piece's buffer was released
  }
}

TEST(ScoreFile, NewCardIs194Bytes) {
  Scorecard card;
  // The names line is 3 commas and CR LF, 5 bytes; each of the 21 number lines is 7 characters and
  // CR LF, 9 bytes: 5 + 21 * 9 = 194.
  EXPECT_EQ(FormatScoreFile(card).size(), 194u);
}

// The pieces in the order a file receives them: each name, each separator,
// the line end and each whole number line on its own.
TEST(ScoreFile, Pieces) {
  Scorecard card;
  SetNames(card, u"A", u"", u"山", u"");
  card.SetScore(2, 18, 3);
  std::vector<std::string> pieces;
  WriteScoreFilePieces(
      card,
      [](void* context, const char* bytes, DWORD count) -> BOOL {
        static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, count);
        return TRUE;
      },
      &pieces);

  // An empty name is still handed on, as a piece of length 0, so this first line gives 8 pieces,
  // as it would with four full names.
  std::vector<std::string> expected = {"A", ",", "", ",", "\x8E\x52", ",", "", "\r\n"};
  for (int hole = 1; hole <= 17; ++hole) expected.push_back("0,0,0,0\r\n");
  expected.push_back("0,3,0,0\r\n");  // hole 18
  expected.push_back("0,0,0,0\r\n");  // OUT
  expected.push_back("0,3,0,0\r\n");  // IN
  expected.push_back("0,3,0,0\r\n");  // TOTAL
  EXPECT_EQ(pieces, expected);
}

// A piece that cannot be written, converted, or whose buffer the heap cannot
// supply, ends the file there and is reported with its cause.
TEST(ScoreFile, AFailedPieceEndsTheFileAndIsReported) {
  struct Recorder {
    std::vector<std::string> pieces;
    size_t failAt = 0;  // the piece whose write fails, counted from 1; 0 none
  };
  struct Case {
    const char* name;
    size_t failWriteAt;
    // The heap buffer, counted from 1, at which allocation starts to fail; 0 for none. Buffer 7 is
    // the third number line (5, 6, 7), so 8 + 2 = 10 pieces get out before it.
    size_t failAllocationAt;
    bool noConverter;
    // Pieces the callback received, counting the one it refused: a write that fails at piece 2
    // gives 2, whereas a heap failure leaves its piece undelivered.
    size_t piecesHandedOn;
    DWORD error;
  };
  // 8 pieces of the first line (4 names, 3 commas, the line end), then 21
  // number lines, 29 in all; the first line's names take heap buffers 1 to
  // 4, the number lines 5 to 25.
  const Case cases[] = {
      {"every piece written", 0, 0, false, 29, ERROR_SUCCESS},
      {"the first name's write fails", 1, 0, false, 1, ERROR_WRITE_FAULT},
      {"a comma's write fails", 2, 0, false, 2, ERROR_WRITE_FAULT},
      {"the last line's write fails", 29, 0, false, 29, ERROR_WRITE_FAULT},
      {"the heap fails for the first name", 0, 1, false, 0, ERROR_NOT_ENOUGH_MEMORY},
      {"the heap fails for the third number line", 0, 7, false, 10, ERROR_NOT_ENOUGH_MEMORY},
      {"no converter to the code page", 0, 0, true, 0, ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scorecard card;
    SetNames(card, u"A", u"B", u"C", u"D");
    Recorder recorder;
    recorder.failAt = c.failWriteAt;
    const size_t blocksBefore = kernel::LocalBlocksInUse();
    // Both kinds of failure are switched on only after the card is filled, so they hit the writing
    // and not the set-up.
    kernel::FailLocalAllocFrom(c.failAllocationAt);
    if (c.noConverter) kernel::UseCodePageConverterForTesting("TARNEL-NO-SUCH-CODE-PAGE");
    // Success does not reset the last error, so an earlier value has to be cleared for the error
    // check to mean anything.
    SetLastError(ERROR_SUCCESS);
    BOOL written = WriteScoreFilePieces(
        card,
        [](void* context, const char* bytes, DWORD count) -> BOOL {
          auto* r = static_cast<Recorder*>(context);
          r->pieces.emplace_back(bytes, count);
          // The piece is recorded before this test, so the size is its number from 1. With failAt
          // 0 the two never match and every write succeeds.
          if (r->pieces.size() != r->failAt) return TRUE;
          SetLastError(ERROR_WRITE_FAULT);
          return FALSE;
        },
        &recorder);
    // Read before the resets below, which could change the last error themselves.
    const DWORD error = GetLastError();
    kernel::UseCodePageConverterForTesting(nullptr);
    kernel::FailLocalAllocFrom(0);
    EXPECT_EQ(written, c.error == ERROR_SUCCESS);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(recorder.pieces.size(), c.piecesHandedOn);
    EXPECT_EQ(kernel::LocalBlocksInUse(), blocksBefore);
  }
}

}  // namespace
