// The journal's bytes written and read back (the format is described in
// journal_record.h). The reader checks every read against the end of the
// bytes and every field against its range, in the order of the format.
#include "journal/journal_record.h"

#include <cassert>
#include <cstring>

namespace {

const uint8_t kMagic[8] = {'T', 'A', 'R', 'N', 'E', 'L', 'J', '\n'};
const uint32_t kCrcPolynomial = 0xEDB88320;  // IEEE 802.3, bits reversed, as zlib's

struct CrcTable {
  uint32_t entries[256];
};

// Each entry is its index after eight shift steps, computed at compile time. For n = 128, seven
// shifts bring the bit down to 1 and the eighth gives the polynomial itself, so entries[128] is
// 0xEDB88320.
constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    table.entries[n] = c;
  }
  return table;
}

constexpr CrcTable kCrcTable = MakeCrcTable();

void PutU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* out, uint32_t value) {
  // Low byte first, whatever the host's own order: 298 (0x12A) becomes 2A 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Each byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
// reach the sign bit.
uint32_t GetU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The units of a name before its zero unit, at most kJournalNameUnits.
int32_t NameLength(const char16_t* name) {
  int32_t length = 0;
  while (length < kJournalNameUnits && name[length] != 0) ++length;
  return length;
}

// Reads the payload's fields of `size` bytes into `state`.
JournalDefect DecodePayload(const uint8_t* payload, size_t size, JournalState* state) {
  // DecodeJournal has already held `size` to at least kJournalMinPayloadBytes, 298, so the 288
  // bytes of scores and the two single bytes after them need no check. From the names on, each
  // advance is checked before it is made, so `at` stays within `size` and the unsigned `size - at`
  // cannot wrap.
  size_t at = 0;
  for (int32_t p = 0; p < Scorecard::kPlayerCount; ++p) {
    for (int32_t h = 0; h < Scorecard::kHoleCount; ++h) {
      state->scores[p][h] = static_cast<int32_t>(GetU32(payload + at));
      at += 4;
    }
  }
  const uint8_t frontNine = payload[at++];
  const uint8_t cursorCell = payload[at++];
  if (frontNine > 1 || cursorCell >= kJournalCursorCells) return JournalDefect::kOutOfRange;
  state->frontNine = frontNine;
  state->cursorCell = cursorCell;
  for (int32_t p = 0; p < Scorecard::kPlayerCount; ++p) {
    // With 298 bytes and a first name of one unit, `at` is already 298 when the fourth count is
    // due, and the payload is refused here.
    if (size - at < 2) return JournalDefect::kBadLength;
    const uint16_t count = GetU16(payload + at);
    at += 2;
    if (count > kJournalNameUnits) return JournalDefect::kOutOfRange;
    if (size - at < size_t{count} * 2) return JournalDefect::kBadLength;
    for (uint16_t i = 0; i < count; ++i) {
      const char16_t unit = GetU16(payload + at);
      at += 2;
      // NameLength stops at the first zero unit, so a name holding one would be written back
      // shorter than it was read.
      if (unit == 0) return JournalDefect::kOutOfRange;
      state->names[p][i] = unit;
    }
    state->names[p][count] = 0;
  }
  return at == size ? JournalDefect::kNone : JournalDefect::kBadLength;
}

}  // namespace

uint32_t JournalChecksum(const uint8_t* bytes, size_t size) {
  // The register starts inverted and is inverted again at the end, so no bytes at all give 0.
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) c = kCrcTable.entries[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFF;
}

size_t EncodeJournal(const JournalState& state, uint8_t* out) {
  assert(state.cursorCell >= 0 && state.cursorCell < kJournalCursorCells && "the cursor is on the grid");
  std::memcpy(out, kMagic, sizeof(kMagic));
  PutU32(out + 8, kJournalVersion);
  size_t at = kJournalHeaderBytes;
  for (int32_t p = 0; p < Scorecard::kPlayerCount; ++p) {
    for (int32_t h = 0; h < Scorecard::kHoleCount; ++h) {
      PutU32(out + at, static_cast<uint32_t>(state.scores[p][h]));
      at += 4;
    }
  }
  out[at++] = state.frontNine ? 1 : 0;
  out[at++] = static_cast<uint8_t>(state.cursorCell);
  for (int32_t p = 0; p < Scorecard::kPlayerCount; ++p) {
    const int32_t length = NameLength(state.names[p]);
    PutU16(out + at, static_cast<uint16_t>(length));
    at += 2;
    for (int32_t i = 0; i < length; ++i) {
      PutU16(out + at, state.names[p][i]);
      at += 2;
    }
  }
  // The length is known only once the names are written, and it must be in place before the
  // checksum, which covers the header too. Four empty names leave `at` at 314: a length of 298 and
  // 318 bytes in all.
  PutU32(out + 12, static_cast<uint32_t>(at - kJournalHeaderBytes));
  PutU32(out + at, JournalChecksum(out, at));
  return at + kJournalChecksumBytes;
}

JournalDefect DecodeJournal(const uint8_t* bytes, size_t size, JournalState* state) {
  if (size > kJournalMaxBytes) return JournalDefect::kTooLarge;
  if (size < kJournalHeaderBytes) return JournalDefect::kTruncated;
  // The header check above must come first: it makes the magic, the version and the length
  // readable.
  if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return JournalDefect::kBadMagic;
  if (GetU32(bytes + 8) != kJournalVersion) return JournalDefect::kOtherVersion;
  const uint32_t length = GetU32(bytes + 12);
  if (length < kJournalMinPayloadBytes || length > kJournalMaxPayloadBytes) return JournalDefect::kBadLength;
  // The length is at most 2330 here, so the sum cannot overflow and is at most kJournalMaxBytes,
  // 2350.
  const size_t whole = kJournalHeaderBytes + length + kJournalChecksumBytes;
  if (size < whole) return JournalDefect::kTruncated;
  if (size > whole) return JournalDefect::kBadLength;
  if (GetU32(bytes + whole - kJournalChecksumBytes) != JournalChecksum(bytes, whole - kJournalChecksumBytes))
    return JournalDefect::kChecksum;
  // The fields go to a state of their own first, so that a defect found
  // late leaves the caller's as it was.
  JournalState read{};
  const JournalDefect defect = DecodePayload(bytes + kJournalHeaderBytes, length, &read);
  if (defect == JournalDefect::kNone) *state = read;
  return defect;
}
