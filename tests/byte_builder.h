// Little-endian byte buffers for the parser tests: resource files, resource
// data and dialog templates are written word by word.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testing_bytes {

class ByteBuilder {
 public:
  ByteBuilder& Byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteBuilder& Word(uint16_t v) { return Byte(static_cast<uint8_t>(v)).Byte(static_cast<uint8_t>(v >> 8)); }
  ByteBuilder& Dword(uint32_t v) {
    return Word(static_cast<uint16_t>(v)).Word(static_cast<uint16_t>(v >> 16));
  }
  // The units of the text and a terminating zero.
  ByteBuilder& String(std::u16string_view text) {
    for (char16_t c : text) Word(c);
    return Word(0);
  }
  // The units of the text, no terminator.
  ByteBuilder& Units(std::u16string_view text) {
    for (char16_t c : text) Word(c);
    return *this;
  }
  ByteBuilder& Ordinal(uint16_t id) { return Word(0xFFFF).Word(id); }
  ByteBuilder& Zeros(size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  ByteBuilder& AlignTo4() { return Zeros((4 - bytes_.size() % 4) % 4); }
  ByteBuilder& Append(std::span<const uint8_t> more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  void PatchDword(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PatchWord(size_t at, uint16_t v) {
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A resource type or name in a .res entry: a number or a string.
using ResId = std::variant<uint16_t, std::u16string>;

inline void AppendResId(ByteBuilder& out, const ResId& id) {
  if (const uint16_t* number = std::get_if<uint16_t>(&id))
    out.Ordinal(*number);
  else
    out.String(std::get<std::u16string>(id));
}

struct ResEntryFields {
  ResId type;
  ResId name;
  uint16_t language = 0x0411;
  std::vector<uint8_t> data;
  uint32_t dataVersion = 0;
  uint16_t memoryFlags = 0x1030;
  uint32_t version = 0;
  uint32_t characteristics = 0;
};

// One entry: DataSize, HeaderSize, type, name, padding, DataVersion,
// MemoryFlags, LanguageId, Version, Characteristics, data, padding.
inline void AppendResEntry(ByteBuilder& out, const ResEntryFields& e) {
  const size_t start = out.size();
  out.Dword(static_cast<uint32_t>(e.data.size())).Dword(0);
  AppendResId(out, e.type);
  AppendResId(out, e.name);
  out.AlignTo4();
  out.Dword(e.dataVersion).Word(e.memoryFlags).Word(e.language).Dword(e.version).Dword(e.characteristics);
  out.PatchDword(start + 4, static_cast<uint32_t>(out.size() - start));
  out.Append(e.data).AlignTo4();
}

// A .res file: the empty opening entry, then the given entries.
inline std::vector<uint8_t> ResFile(const std::vector<ResEntryFields>& entries) {
  ByteBuilder out;
  AppendResEntry(out, {uint16_t{0}, uint16_t{0}, 0, {}, 0, 0, 0, 0});
  for (const ResEntryFields& e : entries) AppendResEntry(out, e);
  return out.bytes();
}

}  // namespace testing_bytes
