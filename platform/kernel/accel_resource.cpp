// Reads accelerator table resources.
#include "kernel/accel_resource.h"

#include "kernel/byte_reader.h"

namespace kernel {

std::optional<std::vector<AcceleratorEntry>> ParseAcceleratorResource(std::span<const uint8_t> data) {
  ByteReader in(data);
  std::vector<AcceleratorEntry> entries;
  for (;;) {
    uint16_t flags = 0;
    uint16_t padding = 0;
    AcceleratorEntry entry;
    if (!in.ReadWord(flags) || !in.ReadWord(entry.key) || !in.ReadWord(entry.command) ||
        !in.ReadWord(padding))
      return std::nullopt;
    // Only the stored copy loses the end mark: raw flags 0x81 are kept as 0x01, FVIRTKEY.
    entry.flags = static_cast<uint16_t>(flags & ~kAcceleratorLast);
    entries.push_back(entry);
    // Tests the raw word, as entry.flags no longer has the mark; a returned table therefore holds
    // at least one entry.
    if (flags & kAcceleratorLast) return entries;
  }
}

}  // namespace kernel
