// The journal's bytes: a state written and read back, the bytes of the
// format built here field by field (the checksum by zlib), and a table of
// damaged journals, each refused with its defect and the state untouched.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "tests/byte_builder.h"

namespace {

using testing_bytes::ByteBuilder;

// Offsets of the format's fields.
constexpr size_t kVersionAt = 8;
constexpr size_t kLengthAt = 12;
constexpr size_t kScoresAt = 16;
// The scores are 4 players times 18 holes of four bytes, 288 in all, so the half stands at 304,
// the cursor at 305 and the first name at 306.
constexpr size_t kFrontNineAt = kScoresAt + 72 * 4;
constexpr size_t kCursorAt = kFrontNineAt + 1;
constexpr size_t kNamesAt = kCursorAt + 1;

// The first name is four units long, since its last character is a surrogate pair. The third is
// empty and still has a count in the journal.
const std::u16string kNames[4] = {u"山田\U0001F3CC", u"한", u"", u"O'Brien, \"Jr\""};

// `size` is separate from the vector's length so that FixChecksum can leave out the checksum
// stored at the end.
uint32_t Zlib(const std::vector<uint8_t>& bytes, size_t size) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(size)));
}

void SetNames(JournalState* state, const std::u16string (&names)[4]) {
  for (int p = 0; p < 4; ++p) {
    // Clearing first leaves zeros after the copied units. They end the name, and nothing of a
    // longer earlier name stays behind it.
    std::memset(state->names[p], 0, sizeof state->names[p]);
    std::copy(names[p].begin(), names[p].end(), state->names[p]);
  }
}

JournalState SampleState() {
  JournalState state{};
  // Player 0 gets 60 to 77 and player 3 gets 360 to 377, so a swapped player or hole shows. The
  // extremes and -3 set below cover the sign and all 32 bits.
  for (int p = 0; p < 4; ++p)
    for (int h = 0; h < 18; ++h) state.scores[p][h] = (p + 1) * 100 + h - 40;
  state.scores[0][0] = INT32_MIN;
  state.scores[3][17] = INT32_MAX;
  state.scores[2][5] = -3;
  SetNames(&state, kNames);
  state.frontNine = 0;
  state.cursorCell = 35;
  return state;
}

// The journal of `state` as the format says, built here field by field.
std::vector<uint8_t> BuildJournal(const JournalState& state, const std::u16string (&names)[4]) {
  ByteBuilder b;
  for (char c : std::string("TARNELJ\n")) b.Byte(static_cast<uint8_t>(c));
  // Version 1, then a zero that holds the length's place until the payload is complete.
  b.Dword(1).Dword(0);
  for (int p = 0; p < 4; ++p)
    for (int h = 0; h < 18; ++h) b.Dword(static_cast<uint32_t>(state.scores[p][h]));
  b.Byte(static_cast<uint8_t>(state.frontNine)).Byte(static_cast<uint8_t>(state.cursorCell));
  // The count is in UTF-16 units, not bytes, and no terminating zero follows the units.
  for (const std::u16string& name : names) b.Word(static_cast<uint16_t>(name.size())).Units(name);
  // The length leaves out the 16 header bytes, and the checksum is not there yet to be counted.
  // For SampleState it is 290 + 44 = 334. It has to be patched before the checksum is taken, which
  // covers the header too.
  b.PatchDword(kLengthAt, static_cast<uint32_t>(b.size() - 16));
  std::vector<uint8_t> bytes = b.bytes();
  const uint32_t crc = Zlib(bytes, bytes.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return bytes;
}

std::vector<uint8_t> Encode(const JournalState& state) {
  // The 16 spare bytes and the 0xEE fill make a write past the returned size visible.
  std::vector<uint8_t> out(kJournalMaxBytes + 16, 0xEE);
  const size_t size = EncodeJournal(state, out.data());
  EXPECT_LE(size, kJournalMaxBytes);
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the journal at " << i;
  out.resize(size);
  return out;
}

// Reads `bytes` from a buffer of exactly their size.
JournalDefect Decode(const std::vector<uint8_t>& bytes, JournalState* state) {
  // A vector shortened by resize or pop_back keeps its capacity, so a read past its end could go
  // unnoticed by a memory checker. A fresh copy is normally allocated at its own size.
  std::vector<uint8_t> exact(bytes);
  return DecodeJournal(exact.empty() ? nullptr : exact.data(), exact.size(), state);
}

// Names are compared up to their first zero, so units after it do not count. Both states need
// terminated names.
bool SameState(const JournalState& a, const JournalState& b) {
  return std::memcmp(a.scores, b.scores, sizeof a.scores) == 0 && a.frontNine == b.frontNine &&
         a.cursorCell == b.cursorCell && [&] {
           for (int p = 0; p < 4; ++p)
             if (std::u16string(a.names[p]) != std::u16string(b.names[p])) return false;
           return true;
         }();
}

// The checksum made right for bytes changed after it was computed.
void FixChecksum(std::vector<uint8_t>* bytes) {
  // The last four bytes are taken to be the checksum, so bytes must be inserted or removed before
  // this is called.
  const size_t at = bytes->size() - 4;
  const uint32_t crc = Zlib(*bytes, at);
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Writes the low byte first and leaves the checksum stale; a case that must get past the checksum
// calls FixChecksum afterwards.
void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(JournalRecordTest, TheBytesAreTheFormatsFieldByField) {
  const JournalState state = SampleState();
  // A round trip alone would pass if the writer and the reader shared a mistake; the separately
  // built bytes would not match.
  EXPECT_EQ(Encode(state), BuildJournal(state, kNames));
}

TEST(JournalRecordTest, TheChecksumIsZlibsCrc32) {
  const std::vector<uint8_t> bytes = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(JournalChecksum(bytes.data(), bytes.size()), 0xCBF43926u);  // the CRC-32 check value
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(JournalChecksum(all.data(), all.size()), Zlib(all, all.size()));
}

TEST(JournalRecordTest, AStateComesBackExactlyAndWritesTheSameBytesAgain) {
  struct Case {
    const char* name;
    std::function<void(JournalState*)> change;
    // Zero means that the size is not checked.
    size_t size;
  };
  // The low byte of U+AC00 is zero, so code that took a single zero byte for the end of a name
  // would cut it short.
  const std::u16string longest(kJournalNameUnits, u'\uAC00');
  const std::u16string empty[4] = {u"", u"", u"", u""};
  const std::u16string full[4] = {longest, longest, longest, longest};
  const Case cases[] = {
      {"names outside code page 932, the back half, the last cell", [](JournalState*) {}, 0},
      {"no names, the front nine, the first cell",
       [&](JournalState* s) {
         SetNames(s, empty);
         s->frontNine = 1;
         s->cursorCell = 0;
       },
       kJournalHeaderBytes + kJournalMinPayloadBytes + kJournalChecksumBytes},
      {"four names of 254 units", [&](JournalState* s) { SetNames(s, full); }, kJournalMaxBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalState state = SampleState();
    c.change(&state);
    const std::vector<uint8_t> bytes = Encode(state);
    if (c.size) {
      EXPECT_EQ(bytes.size(), c.size);
    }
    JournalState read;
    // A field the reader failed to set would keep 0x55 bytes and differ from the state written.
    std::memset(&read, 0x55, sizeof read);
    // Stops here on a refusal, because the filled names have no zero to end the comparison below.
    ASSERT_EQ(Decode(bytes, &read), JournalDefect::kNone);
    EXPECT_TRUE(SameState(read, state));
    EXPECT_EQ(Encode(read), bytes);
  }
}

TEST(JournalRecordTest, AnyNonZeroHalfIsWrittenAsOneAndAUnitPastTheLastIsNotLookedAt) {
  JournalState state = SampleState();
  state.frontNine = 7;
  // Leaves no zero within the kNameLength units, so the writer has to stop by count, at
  // kJournalNameUnits.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < Scorecard::kNameLength; ++i) state.names[p][i] = u'x';
  JournalState read;
  ASSERT_EQ(Decode(Encode(state), &read), JournalDefect::kNone);
  EXPECT_EQ(read.frontNine, 1);
  EXPECT_EQ(std::u16string(read.names[2]), std::u16string(kJournalNameUnits, u'x'));
}

TEST(JournalRecordTest, DamagedJournalsAreRefusedWithTheirDefectAndLeaveTheStateAlone) {
  const JournalState sample = SampleState();
  const std::vector<uint8_t> whole = Encode(sample);
  const size_t checksumAt = whole.size() - 4;
  // The second name ("한") starts after the first's count and units.
  const size_t secondNameAt = kNamesAt + 2 + kNames[0].size() * 2;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    JournalDefect defect;
  };
  const Case cases[] = {
      {"empty", [](auto* b) { b->clear(); }, JournalDefect::kTruncated},
      {"the header cut", [](auto* b) { b->resize(15); }, JournalDefect::kTruncated},
      {"the payload cut", [](auto* b) { b->resize(kNamesAt); }, JournalDefect::kTruncated},
      {"the checksum's last byte missing", [](auto* b) { b->pop_back(); }, JournalDefect::kTruncated},
      {"another magic", [](auto* b) { (*b)[6] = 'K'; }, JournalDefect::kBadMagic},
      {"a text file", [](auto* b) { std::memcpy(b->data(), "1,2,3,4\r\n", 9); }, JournalDefect::kBadMagic},
      {"an older version", [](auto* b) { PutU32(b, kVersionAt, 0); }, JournalDefect::kOtherVersion},
      {"a future version",
       [](auto* b) {
         // The checksum is made right here, so only the version can be the reason. The older
         // version above keeps a stale checksum and must still be refused for its version, not its
         // checksum.
         PutU32(b, kVersionAt, 2);
         FixChecksum(b);
       },
       JournalDefect::kOtherVersion},
      {"a length below any payload's", [](auto* b) { PutU32(b, kLengthAt, kJournalMinPayloadBytes - 1); },
       JournalDefect::kBadLength},
      {"a length above any payload's", [](auto* b) { PutU32(b, kLengthAt, kJournalMaxPayloadBytes + 1); },
       JournalDefect::kBadLength},
      {"a length longer than the names, the bytes there",
       [](auto* b) {
         // 20 is the header and the checksum. The length grows from 334 to 336 to match the two
         // bytes put in before the checksum, so the only thing wrong is that the names end before
         // the payload does.
         const uint32_t length = static_cast<uint32_t>(b->size() - 20 + 2);
         PutU32(b, kLengthAt, length);
         b->insert(b->end() - 4, {'x', 'y'});
         FixChecksum(b);
       },
       JournalDefect::kBadLength},
      {"a byte after the checksum", [](auto* b) { b->push_back(0); }, JournalDefect::kBadLength},
      {"a score's byte damaged", [](auto* b) { (*b)[kScoresAt + 9] ^= 0x10; }, JournalDefect::kChecksum},
      {"a name's unit damaged", [&](auto* b) { (*b)[secondNameAt + 2] ^= 0x01; }, JournalDefect::kChecksum},
      {"the checksum damaged", [&](auto* b) { (*b)[checksumAt + 3] ^= 0x80; }, JournalDefect::kChecksum},
      {"a half of 2",
       [](auto* b) {
         (*b)[kFrontNineAt] = 2;
         FixChecksum(b);
       },
       JournalDefect::kOutOfRange},
      {"the cursor on cell 36",
       [](auto* b) {
         (*b)[kCursorAt] = 36;
         // Cells run from 0 to 35, so 36 is the first value out of range.
         FixChecksum(b);
       },
       JournalDefect::kOutOfRange},
      {"a name of 255 units",
       [&](auto* b) {
         (*b)[secondNameAt] = 255;
         // The count's high byte is already zero, so the count becomes 255, one above the longest
         // name. Only 32 payload bytes follow it, yet the defect expected is the range, so the
         // count is judged before the bytes left.
         FixChecksum(b);
       },
       JournalDefect::kOutOfRange},
      {"a zero unit in a name",
       [&](auto* b) {
         (*b)[secondNameAt + 2] = 0;
         (*b)[secondNameAt + 3] = 0;
         // The count stays 1 while the name's only unit becomes zero.
         FixChecksum(b);
       },
       JournalDefect::kOutOfRange},
      {"a name longer than the bytes left",
       [&](auto* b) {
         (*b)[secondNameAt] = 200;
         // 200 units are within a name's range but need 400 bytes where 32 are left, so this is a
         // matter of length.
         FixChecksum(b);
       },
       JournalDefect::kBadLength},
      {"larger than any journal", [](auto* b) { b->resize(kJournalMaxBytes + 1, 'x'); },
       JournalDefect::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = whole;
    c.damage(&bytes);
    JournalState state;
    std::memset(&state, 0x55, sizeof state);
    // Comparing the whole state with this copy also catches a reader that stores the scores before
    // it finds a defect in a later name.
    const JournalState before = state;
    EXPECT_EQ(Decode(bytes, &state), c.defect);
    EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0) << "the state was written";
  }
}

}  // namespace
