// LocalAlloc and LocalFree: fixed blocks from the C heap; the handle is the
// block's address, as for the platform's LMEM_FIXED blocks.
#include "kernel/heap.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "kernel/fail.h"

namespace {

size_t g_blocksInUse = 0;   // LocalAlloc blocks not yet freed
size_t g_untilFailure = 0;  // the test hook: requests left before they fail, 0 never
bool g_failing = false;     // the test hook's failure has begun

// The test hook's verdict on this request.
bool HookRefuses() {
  if (!g_failing && g_untilFailure > 0 && --g_untilFailure == 0) g_failing = true;
  return g_failing;
}

// No request beyond the largest object size can be met; refusing it here
// keeps such a request a plain failure rather than a fault in the allocator.
constexpr SIZE_T kLargestBlock = PTRDIFF_MAX;

}  // namespace

namespace kernel {

size_t LocalBlocksInUse() { return g_blocksInUse; }

void FailLocalAllocFrom(size_t nth) {
  g_untilFailure = nth;
  g_failing = false;
}

}  // namespace kernel

// Only fixed blocks, zeroed on request (LMEM_ZEROINIT). A block of 0 bytes is
// a valid block of its own. Fails with ERROR_NOT_ENOUGH_MEMORY.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~static_cast<UINT>(LMEM_ZEROINIT)) != LMEM_FIXED)
    return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  if (HookRefuses() || bytes > kLargestBlock) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  const SIZE_T size = bytes == 0 ? 1 : bytes;
  void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(size, 1) : std::malloc(size);
  if (block == nullptr) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  ++g_blocksInUse;
  return block;
}

// Answers null once the block is freed, and null for a null handle. A block
// this heap did not give out cannot be told apart here.
HLOCAL LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  std::free(block);
  --g_blocksInUse;
  return nullptr;
}
