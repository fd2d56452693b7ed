// Reads the .res format. Each entry is:
//
//   DWORD DataSize, DWORD HeaderSize,
//   TYPE and NAME, each an ordinal (0xFFFF, number) or a zero-ended string,
//   padding to a DWORD boundary,
//   DWORD DataVersion, WORD MemoryFlags, WORD LanguageId, DWORD Version,
//   DWORD Characteristics,
//   DataSize bytes of data, padding to a DWORD boundary.
//
// HeaderSize counts from the start of the entry to its data. The file
// opens with an empty entry (DataSize 0, HeaderSize 32, type and name
// ordinal 0) that marks it as a 32-bit resource file.
#include "kernel/res_reader.h"

#include "kernel/ascii_case.h"
#include "kernel/byte_reader.h"

namespace kernel {

namespace {

constexpr uint16_t kOrdinalMarker = 0xFFFF;
constexpr uint32_t kEmptyEntryHeaderSize = 32;

std::optional<ResourceId> ReadId(ByteReader& in) {
  uint16_t first = 0;
  ByteReader peek = in;
  if (!peek.ReadWord(first)) return std::nullopt;
  if (first == kOrdinalMarker) {
    uint16_t number = 0;
    if (!in.Skip(2) || !in.ReadWord(number)) return std::nullopt;
    return ResourceId::Ordinal(number);
  }
  std::u16string text;
  if (!in.ReadString(text) || text.empty()) return std::nullopt;
  return ResourceId::Name(text);
}

// One entry from the reader's position; on success the reader stands at
// the next entry.
std::optional<ResourceEntry> ReadEntry(ByteReader& in) {
  const size_t start = in.Offset();
  uint32_t dataSize = 0;
  uint32_t headerSize = 0;
  if (!in.ReadDword(dataSize) || !in.ReadDword(headerSize)) return std::nullopt;

  ResourceEntry entry;
  std::optional<ResourceId> type = ReadId(in);
  if (!type) return std::nullopt;
  std::optional<ResourceId> name = ReadId(in);
  if (!name) return std::nullopt;
  entry.type = std::move(*type);
  entry.name = std::move(*name);
  if (!in.AlignToDword()) return std::nullopt;
  if (!in.ReadDword(entry.dataVersion) || !in.ReadWord(entry.memoryFlags) || !in.ReadWord(entry.languageId) ||
      !in.ReadDword(entry.version) || !in.ReadDword(entry.characteristics))
    return std::nullopt;

  // The header has no room for anything but these fields.
  if (in.Offset() - start != headerSize) return std::nullopt;
  if (!in.ReadBytes(dataSize, entry.data)) return std::nullopt;
  if (!in.AlignToDword()) return std::nullopt;
  return entry;
}

}  // namespace

bool ResourceId::Matches(const ResourceId& other) const {
  if (isOrdinal != other.isOrdinal) return false;
  if (isOrdinal) return ordinal == other.ordinal;
  return EqualIgnoringAsciiCase(name, other.name);
}

std::optional<std::vector<ResourceEntry>> ParseResFile(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  std::optional<ResourceEntry> opening = ReadEntry(in);
  if (!opening || !opening->data.empty() || in.Offset() != kEmptyEntryHeaderSize ||
      !opening->type.isOrdinal || opening->type.ordinal != 0 || !opening->name.isOrdinal ||
      opening->name.ordinal != 0)
    return std::nullopt;

  std::vector<ResourceEntry> entries;
  while (!in.AtEnd()) {
    std::optional<ResourceEntry> entry = ReadEntry(in);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace kernel
