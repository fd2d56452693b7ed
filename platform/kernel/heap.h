// The local heap behind LocalAlloc and LocalFree.
#pragma once

#include <cstddef>

namespace kernel {

// Blocks that LocalAlloc gave out and LocalFree has not taken back yet, so
// that a caller's test can see every block returned.
size_t LocalBlocksInUse();

// For tests: from the n-th LocalAlloc on (1 the next one), every request
// fails as if the heap were exhausted; 0 turns it off.
void FailLocalAllocFrom(size_t nth);

}  // namespace kernel
