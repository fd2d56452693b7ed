// A bounds-checked little-endian cursor over a block of bytes, for the
// parsers of resources and templates. Every read says whether its bytes
// were there; a read that fails moves nothing, so a parser never looks past
// the end of what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace kernel {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0)
      : bytes_(bytes), offset_(offset <= bytes.size() ? offset : bytes.size()) {}

  size_t Offset() const { return offset_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - offset_; }
  bool AtEnd() const { return offset_ == bytes_.size(); }

  bool Seek(size_t offset) {
    if (offset > bytes_.size()) return false;
    offset_ = offset;
    return true;
  }

  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    offset_ += count;
    return true;
  }

  // Moves on to the next multiple of 4 counted from the start of the bytes;
  // stays where it is on one already.
  bool AlignToDword() { return Skip((4 - offset_ % 4) % 4); }

  bool ReadByte(uint8_t& value) {
    if (Remaining() < 1) return false;
    value = bytes_[offset_++];
    return true;
  }

  bool ReadWord(uint16_t& value) {
    if (Remaining() < 2) return false;
    value = static_cast<uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
    offset_ += 2;
    return true;
  }

  bool ReadDword(uint32_t& value) {
    if (Remaining() < 4) return false;
    value = static_cast<uint32_t>(bytes_[offset_]) | static_cast<uint32_t>(bytes_[offset_ + 1]) << 8 |
            static_cast<uint32_t>(bytes_[offset_ + 2]) << 16 |
            static_cast<uint32_t>(bytes_[offset_ + 3]) << 24;
    offset_ += 4;
    return true;
  }

  bool ReadBytes(size_t count, std::span<const uint8_t>& out) {
    if (count > Remaining()) return false;
    out = bytes_.subspan(offset_, count);
    offset_ += count;
    return true;
  }

  // A zero-terminated UTF-16 string: `out` gets its characters, the cursor
  // ends after the terminator. Without a terminator before the end it fails.
  bool ReadString(std::u16string& out) {
    size_t at = offset_;
    std::u16string text;
    for (;;) {
      if (bytes_.size() - at < 2) return false;
      char16_t unit = static_cast<char16_t>(bytes_[at] | bytes_[at + 1] << 8);
      at += 2;
      if (unit == 0) break;
      text.push_back(unit);
    }
    out = std::move(text);
    offset_ = at;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
};

}  // namespace kernel
