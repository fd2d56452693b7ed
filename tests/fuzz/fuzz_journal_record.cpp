// Fuzzes the journal's reader. Each input is read as it is, and again with
// its last four bytes made the checksum of the rest, so that the fields
// behind the checksum are reached; each from a heap block of exactly its
// size, so that a read past it is a sanitizer's report. A journal the
// reader accepts must be written back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "journal/journal_record.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadAndWriteBack(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  JournalState state;
  std::memset(&state, 0xA5, sizeof state);
  if (DecodeJournal(size ? exact.get() : nullptr, size, &state) != JournalDefect::kNone) return;
  Require(state.frontNine == 0 || state.frontNine == 1);
  Require(state.cursorCell >= 0 && state.cursorCell < kJournalCursorCells);
  uint8_t written[kJournalMaxBytes];
  const size_t writtenSize = EncodeJournal(state, written);
  Require(writtenSize == size && std::memcmp(written, data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAndWriteBack(data, size);
  if (size >= kJournalChecksumBytes && size <= kJournalMaxBytes + 8) {
    std::unique_ptr<uint8_t[]> fixed(new uint8_t[size]);
    std::memcpy(fixed.get(), data, size);
    const uint32_t crc = JournalChecksum(fixed.get(), size - kJournalChecksumBytes);
    for (size_t i = 0; i < kJournalChecksumBytes; ++i)
      fixed[size - kJournalChecksumBytes + i] = static_cast<uint8_t>(crc >> (8 * i));
    ReadAndWriteBack(fixed.get(), size);
  }
  return 0;
}
