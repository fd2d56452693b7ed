// The local heap behind LocalAlloc and LocalFree.
#pragma once

#include <cstddef>

namespace kernel {

// Blocks that LocalAlloc gave out and LocalFree has not taken back yet, so
// that a caller's test can see every block returned.
size_t LocalBlocksInUse();

}  // namespace kernel
