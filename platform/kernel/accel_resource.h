// Accelerator table resources, read into the entries that the windowing
// code turns into an accelerator table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kernel {

// Set on the last entry of a table.
inline constexpr uint16_t kAcceleratorLast = 0x80;

struct AcceleratorEntry {
  uint16_t flags = 0;  // FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT; without kAcceleratorLast
  uint16_t key = 0;    // a virtual key with FVIRTKEY, else a character
  uint16_t command = 0;
  bool operator==(const AcceleratorEntry&) const = default;
};

// The entries of an accelerator table: 8 bytes each (flags, key, command,
// a padding word), up to and including the one flagged kAcceleratorLast.
// Nothing when the data ends before that entry.
std::optional<std::vector<AcceleratorEntry>> ParseAcceleratorResource(std::span<const uint8_t> data);

}  // namespace kernel
