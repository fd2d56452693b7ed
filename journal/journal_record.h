// The journal's bytes: the whole state of an unsaved round (the four names
// exactly as typed, the 72 scores, the shown half and the cursor) in a
// small format of the program's own, and the strict reading of it back.
// Pure code: no platform call, so that it is tested and fuzzed alone.
//
// The format, every number little-endian:
//   magic        8 bytes  "TARNELJ\n"
//   version      u32      1
//   length       u32      the payload's bytes
//   payload:
//     scores     72 x i32 player 1 holes 1 to 18, then player 2, 3 and 4
//     front nine u8       1 while holes 1 to 9 are shown, else 0
//     cursor     u8       the cursor cell, 0 to 35
//     names      4 x      u16 count of UTF-16 units (0 to 254), then the
//                         units (none of them zero)
//   checksum     u32      CRC-32 (IEEE, as zlib's crc32) of every byte
//                         before it
// Nothing follows the checksum. A reading that accepts bytes gives them
// back unchanged when its state is written again: one state, one form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/scorecard.h"

const int32_t kJournalCursorCells = 36;                        // the cursor's cells: 4 columns of 9 rows
const int32_t kJournalNameUnits = Scorecard::kNameLength - 1;  // a name's units, terminator not counted
const uint32_t kJournalVersion = 1;
const size_t kJournalHeaderBytes = 16;  // magic, version, length
const size_t kJournalChecksumBytes = 4;
const size_t kJournalMinPayloadBytes =
    Scorecard::kPlayerCount * Scorecard::kHoleCount * 4 + 2 + Scorecard::kPlayerCount * 2;
const size_t kJournalMaxPayloadBytes =
    kJournalMinPayloadBytes + Scorecard::kPlayerCount * kJournalNameUnits * 2;
// The largest journal there is: four names of 254 units. Anything larger is
// no journal, whatever it holds.
const size_t kJournalMaxBytes = kJournalHeaderBytes + kJournalMaxPayloadBytes + kJournalChecksumBytes;

// What a journal holds. The names are ended by a zero unit; a unit after
// the 254th is never looked at.
struct JournalState {
  int32_t scores[Scorecard::kPlayerCount][Scorecard::kHoleCount];  // [player - 1][hole - 1]
  char16_t names[Scorecard::kPlayerCount][Scorecard::kNameLength];
  int32_t frontNine;   // 1 while holes 1 to 9 are shown, else 0
  int32_t cursorCell;  // 0 to 35
};

// Why bytes are no journal.
enum class JournalDefect {
  kNone,          // a whole journal
  kTruncated,     // shorter than its header or than its length says
  kBadMagic,      // not a journal of this program
  kOtherVersion,  // a version this program does not read (older or newer)
  kBadLength,     // a length no payload has, or bytes after the checksum
  kChecksum,      // the checksum does not match the bytes
  kOutOfRange,    // a field outside its range (the half, the cursor, a name)
  kTooLarge,      // larger than any journal can be
};

// The CRC-32 of `size` bytes, as zlib's crc32(0, bytes, size).
uint32_t JournalChecksum(const uint8_t* bytes, size_t size);

// Writes the journal of `state` into `out`, which has room for
// kJournalMaxBytes, and answers its size. The half is written as 0 or 1; a
// cursor outside 0 to 35 is a broken invariant.
size_t EncodeJournal(const JournalState& state, uint8_t* out);

// Reads `size` bytes as a journal into `state`, which is written only when
// the answer is kNone. Reads no byte outside the `size` given.
JournalDefect DecodeJournal(const uint8_t* bytes, size_t size, JournalState* state);
