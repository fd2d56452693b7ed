// The compiled resource file (.res): a list of entries, each a header that
// names the resource (type, name, language, ...) followed by its data.
// The resource compiler writes one for the program at build time; the
// modules read their resources from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

// A resource type or name: a 16-bit number or a string. Strings compare
// without regard to ASCII case, as the platform looks names up.
struct ResourceId {
  bool isOrdinal = true;
  uint16_t ordinal = 0;
  std::u16string name;  // for a string; never empty

  static ResourceId Ordinal(uint16_t id) { return {true, id, {}}; }
  static ResourceId Name(std::u16string_view text) { return {false, 0, std::u16string(text)}; }

  bool Matches(const ResourceId& other) const;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  uint32_t dataVersion = 0;
  uint16_t memoryFlags = 0;
  uint16_t languageId = 0;
  uint32_t version = 0;
  uint32_t characteristics = 0;
  std::span<const uint8_t> data;  // inside the bytes given to ParseResFile
};

// The resources of a .res file in file order, without the empty entry that
// opens the file. Answers nothing when the bytes are not a whole,
// well-formed .res file: a file that does not open with the empty entry,
// an entry or its padding cut short, a header whose size is not what its
// fields take, a name without its terminator.
std::optional<std::vector<ResourceEntry>> ParseResFile(std::span<const uint8_t> bytes);

}  // namespace kernel
