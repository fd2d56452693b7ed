// LocalAlloc and LocalFree.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kernel/heap.h"

namespace {

TEST(LocalAlloc, FixedBlocks) {
  const size_t before = kernel::LocalBlocksInUse();
  char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, 64));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAA, 64);
  HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
  ASSERT_NE(empty, nullptr);  // a block of 0 bytes is a block of its own
  EXPECT_NE(empty, static_cast<HLOCAL>(block));
  EXPECT_EQ(kernel::LocalBlocksInUse(), before + 2);

  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(LocalFree(empty), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(kernel::LocalBlocksInUse(), before);
}

TEST(LocalAlloc, ZeroInitClearsTheBlock) {
  // A freed block full of 0xAA is likely to come back as the next block of
  // its size, so that a missing clear shows.
  char* dirty = static_cast<char*>(LocalAlloc(LMEM_FIXED, 256));
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAA, 256);
  LocalFree(dirty);

  unsigned char* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  LocalFree(block);
}

TEST(LocalAlloc, Failures) {
  struct Case {
    const char* name;
    UINT flags;
    SIZE_T bytes;
    DWORD error;
  };
  const Case cases[] = {
      {"more than any block can hold", LMEM_FIXED, SIZE_MAX, ERROR_NOT_ENOUGH_MEMORY},
      {"moveable blocks are not kept", 0x0002, 16, ERROR_INVALID_PARAMETER},
      {"unknown flag", LMEM_ZEROINIT | 0x1000, 16, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = kernel::LocalBlocksInUse();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LocalAlloc(c.flags, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(kernel::LocalBlocksInUse(), before);
  }
}

}  // namespace
