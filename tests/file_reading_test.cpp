// CreateFileW's reading form, ReadFile, GetFileSize and CloseHandle on a
// file being read: what opens (a regular file only, at once whatever is at
// the name), the errors of what does not, the bytes in pieces to the end,
// the size, and the two kinds of file handle kept apart. Each test works in
// a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace file_fixtures;

// It also fills output arguments such as byte counts before a call, so a check can tell a value
// the call stored, 0 included, from one it left alone.
constexpr DWORD kUnset = 0xDEADBEEF;  // a last error no call sets

// Access, sharing and disposition stay fixed at the one combination these tests expect to open;
// tests of other combinations call CreateFileW themselves. Failure shows as INVALID_HANDLE_VALUE,
// not as null.
HANDLE OpenForReading(const std::u16string& name, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, flags, NULL);
}

HANDLE OpenForReading(const std::string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return OpenForReading(Wide(path), flags);
}

// Every byte from the file's position to its end, read `piece` bytes at a
// time; nothing when a read fails.
std::optional<std::string> ReadToTheEnd(HANDLE file, DWORD piece = 4096) {
  std::string bytes;
  std::vector<char> buffer(piece);
  // A short read does not end the loop, only a successful read of 0 bytes does. With "tarnel" and
  // the default piece, the first read gives 6 and the second gives 0.
  for (;;) {
    DWORD read = kUnset;
    // Bytes already gathered are dropped here, so a comparison with the expected text fails even
    // when that text is empty.
    if (!ReadFile(file, buffer.data(), piece, &read, NULL)) return std::nullopt;
    if (read == 0) return bytes;
    bytes.append(buffer.data(), read);
  }
}

// The descriptor this process has open on `path`, or -1.
int DescriptorOf(const std::string& path) {
  // The entries are symbolic links named after descriptor numbers, and each link to a file reads
  // as that file's absolute path. The comparison is on the path itself, so `path` must be absolute
  // and free of links. With two descriptors on one file, the first one listed is returned.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error code form does not throw when an entry cannot be read, for instance because it has
    // gone meanwhile; it returns an empty path, which matches no real one.
    if (fs::read_symlink(entry.path(), error) == fs::path(path)) return std::stoi(entry.path().filename());
  }
  return -1;
}

// Each row pairs what lies at a name with the open flags, and gives the expected last error and,
// where the open succeeds, the bytes.
TEST(FileReading, OnlyARegularFileOpensAndAtOnce) {
  alarm(20);  // an open that waits (on a FIFO) ends the test instead of hanging it
  TestFolder folder;
  WriteDirectly(folder / "file", "tarnel");
  WriteDirectly(folder / "empty", "");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
  fs::create_symlink(folder / "file", folder / "link");
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory, so this one reaches the same file as the absolute link.
  fs::create_symlink("file", folder / "relative-link");
  fs::create_symlink(folder / "missing", folder / "dangling-link");
  fs::create_symlink(folder / "fifo", folder / "fifo-link");
  fs::create_symlink(folder / "folder", folder / "folder-link");
  struct Case {
    const char* name;
    std::u16string path;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: it opens
    std::string bytes;
  };
  const DWORD normal = FILE_ATTRIBUTE_NORMAL;
  // With this flag a link as the last part of the path is refused with ERROR_CANT_ACCESS_FILE,
  // whatever it points to. A dangling link therefore gives that error instead of
  // ERROR_FILE_NOT_FOUND, while things that are not links answer as they do without the flag.
  const DWORD noLink = FILE_FLAG_OPEN_REPARSE_POINT;
  // A missing last part gives ERROR_FILE_NOT_FOUND, but a missing or non-folder part before it
  // gives ERROR_PATH_NOT_FOUND. The lone surrogate is half of a UTF-16 pair and has no valid UTF-8
  // form, so it is refused as a name, not looked up.
  const Case cases[] = {
      {"a regular file", Wide(folder / "file"), normal, ERROR_SUCCESS, "tarnel"},
      {"a regular file, links refused", Wide(folder / "file"), noLink, ERROR_SUCCESS, "tarnel"},
      {"both flags", Wide(folder / "file"), noLink | normal, ERROR_SUCCESS, "tarnel"},
      {"no attribute at all", Wide(folder / "file"), 0, ERROR_SUCCESS, "tarnel"},
      {"an empty file", Wide(folder / "empty"), normal, ERROR_SUCCESS, ""},
      {"a link to a file", Wide(folder / "link"), normal, ERROR_SUCCESS, "tarnel"},
      {"a relative link to a file", Wide(folder / "relative-link"), normal, ERROR_SUCCESS, "tarnel"},
      {"a link, links refused", Wide(folder / "link"), noLink, ERROR_CANT_ACCESS_FILE, ""},
      {"a dangling link", Wide(folder / "dangling-link"), normal, ERROR_FILE_NOT_FOUND, ""},
      {"a dangling link, links refused", Wide(folder / "dangling-link"), noLink, ERROR_CANT_ACCESS_FILE, ""},
      {"a link to a folder, links refused", Wide(folder / "folder-link"), noLink, ERROR_CANT_ACCESS_FILE, ""},
      {"a missing file", Wide(folder / "missing"), normal, ERROR_FILE_NOT_FOUND, ""},
      {"a missing file, links refused", Wide(folder / "missing"), noLink, ERROR_FILE_NOT_FOUND, ""},
      {"a missing folder", Wide(folder / "missing/file"), normal, ERROR_PATH_NOT_FOUND, ""},
      {"a file where a folder should be", Wide(folder / "file/file"), normal, ERROR_PATH_NOT_FOUND, ""},
      {"a folder", Wide(folder / "folder"), normal, ERROR_ACCESS_DENIED, ""},
      {"a link to a folder", Wide(folder / "folder-link"), normal, ERROR_ACCESS_DENIED, ""},
      {"a FIFO without a writer", Wide(folder / "fifo"), normal, ERROR_ACCESS_DENIED, ""},
      {"a FIFO, links refused", Wide(folder / "fifo"), noLink, ERROR_ACCESS_DENIED, ""},
      {"a link to a FIFO", Wide(folder / "fifo-link"), normal, ERROR_ACCESS_DENIED, ""},
      {"a device", u"/dev/null", normal, ERROR_ACCESS_DENIED, ""},
      {"an empty name", u"", normal, ERROR_PATH_NOT_FOUND, ""},
      {"a lone surrogate", Wide(folder.path().string() + "/") + u"\xD800", normal, ERROR_INVALID_NAME, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful open must set the last error to ERROR_SUCCESS itself: if it left the value
    // alone, kUnset would remain and the next check would fail.
    SetLastError(kUnset);
    HANDLE file = OpenForReading(c.path, c.flags);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      continue;
    }
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadToTheEnd(file), c.bytes);
    EXPECT_TRUE(CloseHandle(file));
  }
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
  EXPECT_FALSE(fs::exists(folder / "missing")) << "reading made a file";
}

// A file the user may not read, as a user the permissions hold for: root
// reads any file, so as root the open runs in a child that is nobody.
TEST(FileReading, AnUnreadableFileIsRefused) {
  TestFolder folder;
  // The child running as nobody falls under "others" and needs the execute bit to pass through the
  // folder. Without it the refusal would come from the folder and say nothing about the file.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
  WriteDirectly(folder / "secret", "not yours");
  // The owner may write but not read, so the refusal also holds when the test runs as an ordinary
  // user who owns the file.
  ASSERT_EQ(chmod((folder / "secret").c_str(), 0200), 0);
  struct Report {
    bool notRoot;
    bool failed;
    DWORD error;
  };
  const std::string path = folder / "secret";
  const std::optional<Report> report = RunInChild<Report>([&] {
    // If the user change fails, the record goes back with its other fields at their start values;
    // the parent skips the test before looking at them.
    Report r{StopBeingRoot(), false, kUnset};
    if (!r.notRoot) return r;
    SetLastError(kUnset);
    r.failed = OpenForReading(path) == INVALID_HANDLE_VALUE;
    r.error = GetLastError();
    return r;
  });
  ASSERT_TRUE(report);
  if (!report->notRoot) GTEST_SKIP() << "root could not become nobody, and root reads any file";
  EXPECT_TRUE(report->failed);
  EXPECT_EQ(report->error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(FileReading, OtherFormsAreRefused) {
  TestFolder folder;
  WriteDirectly(folder / "file", "tarnel");
  // Serves as the template handle in the last row, so that row passes a real open file and is
  // refused for giving a template at all.
  HANDLE someFile = OpenForReading(folder / "file");
  ASSERT_NE(someFile, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    DWORD access;
    DWORD shareMode;
    DWORD disposition;
    DWORD flags;
    bool templateFile;
  };
  // Each row departs from the accepted form in one argument, so the refusal can be put down to
  // that argument. Flags of 0 are no departure: OnlyARegularFileOpensAndAtOnce opens a file with
  // them.
  const Case cases[] = {
      {"unshared", GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false},
      {"shared for writing too", GENERIC_READ, FILE_SHARE_READ | 0x2, OPEN_EXISTING, 0, false},
      {"reading and writing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0, false},
      {"reading a file to be made", GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS, 0, false},
      {"reading a new file", GENERIC_READ, FILE_SHARE_READ, CREATE_NEW, 0, false},
      {"a read-only attribute", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0x1, false},
      {"overlapped reads", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0x40000000, false},
      {"a template file", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, true},
  };
  const std::u16string name = Wide(folder / "file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kUnset);
    EXPECT_EQ(CreateFileW(name.c_str(), c.access, c.shareMode, NULL, c.disposition, c.flags,
                          c.templateFile ? someFile : NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  }
  SetLastError(kUnset);
  // A null name is a bad parameter, unlike an empty name, which gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(CreateFileW(NULL, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(someFile));
  // CREATE_ALWAYS would empty an existing file, so the old bytes show that the refusal came before
  // the file was touched.
  EXPECT_EQ(ReadBytes(folder / "file"), "tarnel");
}

TEST(FileReading, ReadsInPiecesToTheEnd) {
  TestFolder folder;
  std::string bytes;
  // i * 13 alone repeats every 256 bytes; adding i / 257 shifts the pattern, so bytes taken from a
  // wrong offset show up. Byte 1 is 13, for example, while byte 257 is 3342, which is 14 once cut
  // to a byte.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i * 13 + i / 257);
  WriteDirectly(folder / "file", bytes);
  // The sizes lie around the file's 100000 bytes: 4096 gives 24 whole pieces and one of 1696,
  // 99999 leaves a single byte, 100000 ends exactly at the end, and the larger two ask for more
  // than there is.
  const DWORD pieces[] = {1, 7, 4096, 99999, 100000, 100001, 1 << 20};
  for (const DWORD piece : pieces) {
    SCOPED_TRACE(piece);
    HANDLE file = OpenForReading(folder / "file");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string got;
    // The one extra byte is a guard behind the piece; it must still hold its filler after each
    // read.
    std::vector<char> buffer(piece + 1, '\x55');
    for (;;) {
      DWORD read = kUnset;
      ASSERT_TRUE(ReadFile(file, buffer.data(), piece, &read, NULL));
      // Every piece is whole but the last, and a read at the end reads nothing.
      const size_t left = bytes.size() - got.size();
      // At the end `left` is 0, so the expected count is 0 as well, and the loop then stops. A
      // short read before the end counts as a failure here.
      ASSERT_EQ(read, std::min<size_t>(piece, left));
      EXPECT_EQ(buffer[piece], '\x55') << "a read went past its piece";
      if (read == 0) break;
      got.append(buffer.data(), read);
      DWORD high = kUnset;
      // Asked between reads on purpose: if finding the size moved the file position, the following
      // pieces would be wrong.
      EXPECT_EQ(GetFileSize(file, &high), bytes.size()) << "the size does not move the position";
    }
    EXPECT_EQ(got, bytes);
    DWORD read = kUnset;
    EXPECT_TRUE(ReadFile(file, buffer.data(), piece, &read, NULL));
    EXPECT_EQ(read, 0u) << "the end stays the end";
    EXPECT_TRUE(CloseHandle(file));
  }
}

TEST(FileReading, ReadFileRefusesBadArguments) {
  TestFolder folder;
  WriteDirectly(folder / "file", "tarnel");
  HANDLE file = OpenForReading(folder / "file");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  // Just a pointer that is not null; the row expects a refusal because one is given, whatever it
  // points to.
  OVERLAPPED* overlapped = reinterpret_cast<OVERLAPPED*>(buffer);
  struct Case {
    const char* name;
    void* buffer;
    DWORD toRead;
    bool count;
    OVERLAPPED* overlapped;
    DWORD error;
  };
  // Each row has one bad argument. The 4 bytes asked for are fewer than the file's 6, so a read
  // that went ahead despite its error would leave a visible gap in the final ReadToTheEnd.
  const Case cases[] = {
      {"no count", buffer, 4, false, NULL, ERROR_INVALID_PARAMETER},
      {"no buffer", NULL, 4, true, NULL, ERROR_INVALID_PARAMETER},
      {"overlapped", buffer, 4, true, overlapped, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kUnset);
    DWORD read = kUnset;
    EXPECT_FALSE(ReadFile(file, c.buffer, c.toRead, c.count ? &read : NULL, c.overlapped));
    EXPECT_EQ(GetLastError(), c.error);
    // A refused read still sets the count to 0, so a caller that looks only at the count sees no
    // bytes.
    if (c.count) {
      EXPECT_EQ(read, 0u);
    }
  }
  DWORD read = kUnset;
  EXPECT_TRUE(ReadFile(file, NULL, 0, &read, NULL)) << "nothing to read needs no buffer";
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(ReadToTheEnd(file), "tarnel") << "a refused read reads nothing";
  EXPECT_TRUE(CloseHandle(file));
}

TEST(FileReading, GetFileSizeTellsTheSizeNow) {
  TestFolder folder;
  struct Case {
    const char* name;
    uint64_t size;
    DWORD low, high;
  };
  // The size comes back as two 32-bit halves: 2^32 + 5 is a high half of 1 and a low half of 5. A
  // size of 0xFFFFFFFF has a low half equal to INVALID_FILE_SIZE although the call succeeds.
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"one byte", 1, 1, 0},
      {"a few thousand bytes", 12345, 12345, 0},
      {"a low half that looks like a failure", 0xFFFFFFFFull, INVALID_FILE_SIZE, 0},
      {"beyond 4 GiB", (uint64_t{1} << 32) + 5, 5, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / ("file" + std::to_string(index++));
    // truncate needs an existing file, so an empty one is made first and then stretched.
    WriteDirectly(path, "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);  // sparse: no room taken
    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(kUnset);
    DWORD high = kUnset;
    EXPECT_EQ(GetFileSize(file, &high), c.low);
    EXPECT_EQ(high, c.high);
    // The return value is ambiguous here, and the last error settles it: the call must set
    // ERROR_SUCCESS, not leave kUnset standing.
    if (c.low == INVALID_FILE_SIZE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    SetLastError(kUnset);
    // Without a place for the high half, 2^32 + 5 would look like 5, so the call must fail.
    // 0xFFFFFFFF still fits in the low half and is returned as it is.
    if (c.high == 0) {
      EXPECT_EQ(GetFileSize(file, NULL), c.low) << "without a high half";
    } else {
      EXPECT_EQ(GetFileSize(file, NULL), INVALID_FILE_SIZE) << "a size is never taken for a smaller one";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    }
    EXPECT_TRUE(CloseHandle(file));
  }

  // A file that grows while it is open has its new size.
  WriteDirectly(folder / "growing", "abc");
  HANDLE file = OpenForReading(folder / "growing");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, NULL), 3u);
  // The handle stays open over this write. The size must therefore be asked of the file at each
  // call, not remembered from the open, and the read that follows must reach the added bytes too.
  WriteDirectly(folder / "growing", "abcdefgh");
  EXPECT_EQ(GetFileSize(file, NULL), 8u);
  EXPECT_EQ(ReadToTheEnd(file), "abcdefgh");
  EXPECT_TRUE(CloseHandle(file));
}

// A handle of one kind is refused by the calls of the other, one that is no
// file handle by all of them, and CloseHandle takes either kind once.
TEST(FileReading, TheTwoKindsOfHandleAreKeptApart) {
  TestFolder folder;
  WriteDirectly(folder / "read", "tarnel");
  HANDLE reading = OpenForReading(folder / "read");
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  HANDLE writing = CreateForWriting(folder / "written");
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  // Opened while the other two are live, so its value differs from theirs. No handle is opened
  // between its close and the table below, so the value cannot have been given out again by then.
  HANDLE closed = OpenForReading(folder / "read");
  ASSERT_NE(closed, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(closed));

  struct Case {
    const char* name;
    std::function<bool(HANDLE)> call;  // true when the call failed as a refusal does
    HANDLE handle;
    DWORD error;
  };
  char buffer[8] = {};
  // The count may be 0 or untouched after a refusal; a count of bytes read would make the case
  // fail.
  const auto read = [&](HANDLE file) {
    DWORD count = kUnset;
    return !ReadFile(file, buffer, sizeof buffer, &count, NULL) && (count == 0 || count == kUnset);
  };
  // Stricter than the read check: a refused call must leave the high half alone.
  const auto size = [](HANDLE file) {
    DWORD high = kUnset;
    return GetFileSize(file, &high) == INVALID_FILE_SIZE && high == kUnset;
  };
  const auto write = [](HANDLE file) {
    DWORD count = kUnset;
    return !WriteFile(file, "x", 1, &count, NULL);
  };
  // TRUE asks for the file to be deleted at close. Had the call worked on the reading handle, the
  // file would be gone by the last check of this test.
  const auto dispose = [](HANDLE file) {
    FILE_DISPOSITION_INFO info = {TRUE};
    return !SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
  };
  const HANDLE madeUp = reinterpret_cast<HANDLE>(0x1234);
  // The error tells the two mistakes apart: an open handle of the wrong kind gives
  // ERROR_ACCESS_DENIED, while a value that stands for no open file gives ERROR_INVALID_HANDLE.
  const Case cases[] = {
      {"ReadFile on a file being written", read, writing, ERROR_ACCESS_DENIED},
      {"GetFileSize on a file being written", size, writing, ERROR_ACCESS_DENIED},
      {"WriteFile on a file being read", write, reading, ERROR_ACCESS_DENIED},
      {"SetFileInformationByHandle on a file being read", dispose, reading, ERROR_ACCESS_DENIED},
      {"ReadFile on a closed handle", read, closed, ERROR_INVALID_HANDLE},
      {"GetFileSize on a closed handle", size, closed, ERROR_INVALID_HANDLE},
      {"ReadFile on null", read, nullptr, ERROR_INVALID_HANDLE},
      {"GetFileSize on INVALID_HANDLE_VALUE", size, INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE},
      {"ReadFile on a made-up handle", read, madeUp, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kUnset);
    EXPECT_TRUE(c.call(c.handle));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Getting the whole text also shows that the refused calls did not move the position.
  EXPECT_EQ(ReadToTheEnd(reading), "tarnel") << "the reading handle still reads";
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writing, "new", 3, &written, NULL)) << "the writing handle still writes";

  // The reading descriptor is not inherited and goes with its handle.
  const int descriptor = DescriptorOf(folder / "read");
  // Must stop the test on -1: fcntl would then fail and return -1, whose bits include FD_CLOEXEC,
  // and the next check would pass for no reason.
  ASSERT_GE(descriptor, 0);
  EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(CloseHandle(reading));
  EXPECT_EQ(DescriptorOf(folder / "read"), -1);
  EXPECT_TRUE(CloseHandle(writing));
  // Read after the close, since the close is what puts the new bytes under the target's name.
  EXPECT_EQ(ReadBytes(folder / "written"), "new");
  // Both variables still hold their old values, now stale, so the second close is tried for each
  // kind of handle.
  for (HANDLE handle : {reading, writing}) {
    SetLastError(kUnset);
    EXPECT_FALSE(CloseHandle(handle)) << "a handle closes once";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(ReadBytes(folder / "read"), "tarnel") << "reading leaves the file as it was";
}

}  // namespace
