// CreateFileW with CREATE_NEW, FlushFileBuffers and CloseHandle on the file
// it makes: the bytes written straight, the names it never opens, the
// failures of a write and of a flush, and the handles of the other kinds.
// Each test works in a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace file_fixtures;

HANDLE CreateNew(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
}

// The bytes are in the file as each write returns (another reader sees
// them before the close), the flush and the close succeed, and the file
// stays, with the user's umask.
TEST(NewFiles, AreWrittenStraightAndStayWhenClosed) {
  TestFolder folder;
  const std::string path = folder / "journal.next";
  ScopedUmask mask(027);
  SetLastError(ERROR_ALREADY_EXISTS);
  HANDLE file = CreateNew(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "first ", 6, &written, NULL));
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(ReadBytes(path), "first ");
  ASSERT_TRUE(WriteFile(file, "second", 6, &written, NULL));
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadBytes(path), "first second");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"journal.next"});
}

// Whatever is at the name stays as it was: a file, a folder, a link (to a
// file or to nothing, whose target is not made either).
TEST(NewFiles, NeverOpenWhatIsThere) {
  struct Case {
    const char* name;
    std::function<void(const TestFolder&)> plant;
    DWORD error;
  };
  const Case cases[] = {
      {"a file", [](const TestFolder& f) { WriteDirectly(f / "next", "old"); }, ERROR_FILE_EXISTS},
      {"a folder", [](const TestFolder& f) { fs::create_directory(f / "next"); }, ERROR_FILE_EXISTS},
      {"a link to a file",
       [](const TestFolder& f) {
         WriteDirectly(f / "target", "old");
         fs::create_symlink(f / "target", f / "next");
       },
       ERROR_FILE_EXISTS},
      {"a link to nothing", [](const TestFolder& f) { fs::create_symlink(f / "target", f / "next"); },
       ERROR_FILE_EXISTS},
      {"no folder", [](const TestFolder& f) { fs::remove(f / "sub"); }, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    fs::create_directory(folder / "sub");
    c.plant(folder);
    const std::vector<std::string> before = Tree(folder.path());
    const std::string path = c.error == ERROR_PATH_NOT_FOUND ? folder / "sub/next" : folder / "next";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateNew(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Tree(folder.path()), before);
    if (fs::exists(folder / "target")) {
      EXPECT_EQ(ReadBytes(folder / "target"), "old");
    }
  }
}

// A failed write or flush says why, with the system's reason; the file
// stays with what went, and closes.
TEST(NewFiles, TellAFailedWriteOrFlush) {
  struct Case {
    const char* name;
    void (*fail)(int);
    int error;
    DWORD expected;
  };
  const Case cases[] = {
      {"the disk is full", kernel::FailFileWritesWith, ENOSPC, ERROR_DISK_FULL},
      {"the disk reports an error", kernel::FailFileFlushesWith, EIO, ERROR_WRITE_FAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    HANDLE file = CreateNew(folder / "next");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "went", 4, &written, NULL));
    c.fail(c.error);
    SetLastError(ERROR_SUCCESS);
    const BOOL wrote = WriteFile(file, "lost", 4, &written, NULL);
    const DWORD writeError = GetLastError();
    SetLastError(ERROR_SUCCESS);
    const BOOL flushed = FlushFileBuffers(file);
    const DWORD flushError = GetLastError();
    c.fail(0);
    if (c.fail == kernel::FailFileWritesWith) {
      EXPECT_FALSE(wrote);
      EXPECT_EQ(writeError, c.expected);
      EXPECT_EQ(written, 0u);
      EXPECT_TRUE(flushed);
    } else {
      EXPECT_TRUE(wrote);
      EXPECT_FALSE(flushed);
      EXPECT_EQ(flushError, c.expected);
    }
    // A failed write fails every later one.
    EXPECT_EQ(WriteFile(file, "more", 4, &written, NULL), c.fail != kernel::FailFileWritesWith);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(fs::exists(folder / "next"));
  }
}

// FlushFileBuffers takes only a new file's handle; the other calls tell a
// new file's handle from theirs.
TEST(NewFiles, HandlesOfOtherKindsAreTold) {
  TestFolder folder;
  WriteDirectly(folder / "read.txt", "read");
  HANDLE reading = CreateFileW(Wide(folder / "read.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  HANDLE replacing = CreateForWriting(folder / "replaced.txt");
  HANDLE created = CreateNew(folder / "new.txt");
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  ASSERT_NE(replacing, INVALID_HANDLE_VALUE);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    HANDLE handle;
    DWORD error;
  };
  const Case flushes[] = {
      {"a file being replaced, flushed at its close", replacing, ERROR_NOT_SUPPORTED},
      {"a file being read", reading, ERROR_ACCESS_DENIED},
      {"no handle", reinterpret_cast<HANDLE>(0x1234), ERROR_INVALID_HANDLE},
  };
  for (const Case& c : flushes) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FlushFileBuffers(c.handle));
    EXPECT_EQ(GetLastError(), c.error);
  }
  char buffer[8];
  DWORD count = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(ReadFile(created, buffer, sizeof buffer, &count, NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WriteFile(reading, "x", 1, &count, NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(reading));
  EXPECT_TRUE(CloseHandle(replacing));
  EXPECT_TRUE(CloseHandle(created));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(FlushFileBuffers(created));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"new.txt", "read.txt", "replaced.txt"}));
}

}  // namespace
