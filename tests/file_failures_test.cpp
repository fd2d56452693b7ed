// CreateFileW, WriteFile, SetFileInformationByHandle and CloseHandle when
// things go wrong: a write that fails part way, a rename that fails,
// folders and files the user may not write, a folder that takes no new file
// (the target is then written in place), new bytes given up, a full and a
// read-only file system. Whatever happens, the old file keeps its bytes and
// no temporary file stays. Each test works in a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace file_fixtures;

struct FailedWriteReport {
  BOOL wrote;
  DWORD written;
  DWORD writeError;
  BOOL wroteAfter;  // once the limit is lifted again
  DWORD writtenAfter;
  DWORD writeAfterError;
  BOOL closed;
  DWORD closeError;
};

// The file size limit makes the write stop part way, as a full disk would.
// The child leaves SIGXFSZ at its default: the platform must keep it from
// killing the process.
TEST(FileFailures, AFailedWriteKeepsTheOldFile) {
  constexpr rlim_t kLimit = 4096;
  TestFolder folder;
  const std::string path = folder / "score.txt";
  std::string old;
  for (int i = 0; i < 10000; ++i) old += static_cast<char>('a' + i % 26);
  WriteDirectly(path, old);
  const std::string bytes(2 * kLimit, 'N');

  std::optional<FailedWriteReport> report = RunInChild<FailedWriteReport>([&] {
    FailedWriteReport r = {};
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t hard = limit.rlim_max;
    limit.rlim_cur = kLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    HANDLE file = CreateForWriting(path);
    if (file == INVALID_HANDLE_VALUE) return r;
    r.wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &r.written, NULL);
    r.writeError = GetLastError();
    limit.rlim_cur = hard;
    setrlimit(RLIMIT_FSIZE, &limit);
    r.writtenAfter = 99;
    r.wroteAfter = WriteFile(file, "x", 1, &r.writtenAfter, NULL);
    r.writeAfterError = GetLastError();
    r.closed = CloseHandle(file);
    r.closeError = GetLastError();
    return r;
  });
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->wrote);
  EXPECT_EQ(report->written, kLimit);  // the bytes below the limit went
  EXPECT_EQ(report->writeError, ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(report->wroteAfter);
  EXPECT_EQ(report->writtenAfter, 0u);
  EXPECT_EQ(report->writeAfterError, ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(report->closed);
  EXPECT_EQ(report->closeError, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Listing(folder.path()), std::vector<std::string>{"score.txt"});
}

// When the rename cannot be done (here the target has become a folder) the
// close fails and the temporary file goes.
TEST(FileFailures, AFailedRenameLeavesNoTemporaryFile) {
  TestFolder folder;
  HANDLE file = CreateForWriting(folder / "score.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
  fs::create_directory(folder / "score.txt");
  WriteDirectly(folder / "score.txt/inside.txt", "kept");
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Tree(folder.path()), (std::vector<std::string>{"score.txt", "score.txt/inside.txt = kept"}));
}

struct DeniedReport {
  bool isNobody;
  DWORD lockedFolderError;
  DWORD protectedFileError;
  BOOL savedInOpenFolder;  // the control: nobody can reach the folders
};

// A folder without write permission and a write-protected file refuse the
// new file. Root may write anywhere, so as root the child becomes nobody.
TEST(FileFailures, RefusedWhereTheUserMayNotWrite) {
  TestFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  fs::create_directory(folder / "locked");
  WriteDirectly(folder / "locked/score.txt", "old");
  fs::create_directory(folder / "open");
  WriteDirectly(folder / "open/protected.txt", "old");
  ASSERT_EQ(chmod((folder / "locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod((folder / "open").c_str(), 0777), 0);
  ASSERT_EQ(chmod((folder / "open/protected.txt").c_str(), 0444), 0);

  std::optional<DeniedReport> report = RunInChild<DeniedReport>([&] {
    DeniedReport r = {};
    r.isNobody = StopBeingRoot();
    if (!r.isNobody) return r;
    SetLastError(ERROR_SUCCESS);
    if (CreateForWriting(folder / "locked/new.txt") == INVALID_HANDLE_VALUE)
      r.lockedFolderError = GetLastError();
    SetLastError(ERROR_SUCCESS);
    if (CreateForWriting(folder / "open/protected.txt") == INVALID_HANDLE_VALUE)
      r.protectedFileError = GetLastError();
    r.savedInOpenFolder = SaveThroughPlatform(folder / "open/new.txt", "new");
    return r;
  });
  ASSERT_TRUE(report);
  if (!report->isNobody) GTEST_SKIP() << "the child could not stop being root";
  EXPECT_TRUE(report->savedInOpenFolder);
  EXPECT_EQ(report->lockedFolderError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(report->protectedFileError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Tree(folder.path()),
            (std::vector<std::string>{"locked", "locked/score.txt = old", "open", "open/new.txt = new",
                                      "open/protected.txt = old"}));
  chmod((folder / "locked").c_str(), 0755);
}

// An error the disk reports only when the file is flushed, as a network
// file system does: the close fails and the old file stays.
TEST(FileFailures, AFlushThatFailsKeepsTheOldFile) {
  TestFolder folder;
  const std::string path = folder / "score.txt";
  WriteDirectly(path, "old");
  HANDLE file = CreateForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
  kernel::FailFileFlushesWith(EIO);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  kernel::FailFileFlushesWith(0);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(Listing(folder.path().string()), std::vector<std::string>{"score.txt"});
}

// Giving up the new bytes (the file deleted when it closes) leaves the
// target as it was, whatever was written or failed before.
TEST(FileFailures, DroppedBytesLeaveTheOldFile) {
  struct Case {
    const char* name;
    bool oldFile;                // a file is there before
    bool failTheWrite;           // the write fails as on a full disk
    std::vector<BOOLEAN> marks;  // the dispositions set in turn
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"dropped after a write", true, false, {TRUE}, "old"},
      {"dropped, then kept after all", true, false, {TRUE, FALSE}, "new"},
      {"dropped after a failed write", true, true, {TRUE}, "old"},
      {"a new file dropped", false, false, {TRUE}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder / "score.txt";
    if (c.oldFile) WriteDirectly(path, "old");
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    kernel::FailFileWritesWith(c.failTheWrite ? ENOSPC : 0);
    DWORD written = 0;
    EXPECT_EQ(WriteFile(file, "new", 3, &written, NULL), !c.failTheWrite);
    kernel::FailFileWritesWith(0);
    for (BOOLEAN mark : c.marks) {
      FILE_DISPOSITION_INFO disposition = {mark};
      EXPECT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition));
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadBytes(path), c.after);
    EXPECT_EQ(Listing(folder.path().string()),
              c.after ? std::vector<std::string>{"score.txt"} : std::vector<std::string>{});
  }
}

TEST(FileFailures, SetFileInformationRefusesWhatItDoesNotKnow) {
  TestFolder folder;
  HANDLE file = CreateForWriting(folder / "score.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO drop = {TRUE};
  struct Case {
    const char* name;
    HANDLE handle;
    FILE_INFO_BY_HANDLE_CLASS infoClass;
    LPVOID info;
    DWORD size;
    DWORD error;
  };
  const Case cases[] = {
      {"an unknown handle", reinterpret_cast<HANDLE>(0x1234), FileDispositionInfo, &drop, sizeof drop,
       ERROR_INVALID_HANDLE},
      {"another class", file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(0), &drop, sizeof drop,
       ERROR_NOT_SUPPORTED},
      {"no record", file, FileDispositionInfo, nullptr, sizeof drop, ERROR_INVALID_PARAMETER},
      {"a record too small", file, FileDispositionInfo, &drop, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetFileInformationByHandle(c.handle, c.infoClass, c.info, c.size));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // None of them dropped the file.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, NULL));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadBytes(folder / "score.txt"), "new");
}

struct InPlaceReport {
  bool notRoot;
  bool created;
  DWORD createError;
  BOOL wroteAll;
  BOOL closed;
  DWORD closeError;
};

// A shared folder that lets its users write its files but not add any: the
// temporary file cannot be made, so a target the user may write and read is
// written in place, and gets its old bytes back when the new ones cannot
// all go. Root may add files anywhere, so as root the child becomes nobody.
TEST(FileFailures, WrittenInPlaceWhereTheFolderTakesNoNewFile) {
  enum class Trouble {
    None,
    LastWriteFails,  // as on a full disk
    FlushFails,      // as on a disk that reports late
    Dropped,         // the new bytes given up
  };
  struct Case {
    const char* name;
    bool exists;
    mode_t mode;  // of the target
    std::vector<std::string> pieces;
    Trouble trouble;
    DWORD createError;
    DWORD closeError;
    std::string after;  // the target's bytes in the end
  };
  const std::string old = "the last round, longer than the new one";
  const std::string longer = old + " and more";
  const Case cases[] = {
      {"shorter new bytes", true, 0666, {"new"}, Trouble::None, ERROR_SUCCESS, ERROR_SUCCESS, "new"},
      {"longer new bytes",
       true,
       0666,
       {old, " and more"},
       Trouble::None,
       ERROR_SUCCESS,
       ERROR_SUCCESS,
       longer},
      {"no bytes at all", true, 0666, {}, Trouble::None, ERROR_SUCCESS, ERROR_SUCCESS, ""},
      {"a write that fails gives the old bytes back",
       true,
       0666,
       {"new, ", longer},
       Trouble::LastWriteFails,
       ERROR_SUCCESS,
       ERROR_DISK_FULL,
       old},
      {"a flush that fails gives the old bytes back",
       true,
       0666,
       {longer},
       Trouble::FlushFails,
       ERROR_SUCCESS,
       ERROR_WRITE_FAULT,
       old},
      {"dropped bytes give the old bytes back",
       true,
       0666,
       {"new"},
       Trouble::Dropped,
       ERROR_SUCCESS,
       ERROR_SUCCESS,
       old},
      {"a file the user may not write",
       true,
       0444,
       {},
       Trouble::None,
       ERROR_ACCESS_DENIED,
       ERROR_SUCCESS,
       old},
      {"a file the user may write but not read",
       true,
       0222,
       {},
       Trouble::None,
       ERROR_ACCESS_DENIED,
       ERROR_SUCCESS,
       old},
      {"a new name", false, 0, {}, Trouble::None, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const std::string shared = folder / "shared";
    const std::string path = shared + "/score.txt";
    ASSERT_TRUE(fs::create_directory(shared));
    struct stat before = {};
    if (c.exists) {
      WriteDirectly(path, old);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      ASSERT_EQ(stat(path.c_str(), &before), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);

    std::optional<InPlaceReport> report = RunInChild<InPlaceReport>([&] {
      InPlaceReport r = {};
      r.notRoot = StopBeingRoot();
      if (!r.notRoot) return r;
      SetLastError(ERROR_SUCCESS);
      HANDLE file = CreateForWriting(path);
      r.createError = GetLastError();
      r.created = file != INVALID_HANDLE_VALUE;
      if (!r.created) return r;
      r.wroteAll = TRUE;
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        if (c.trouble == Trouble::LastWriteFails && i + 1 == c.pieces.size())
          kernel::FailFileWritesWith(ENOSPC);
        DWORD written = 0;
        r.wroteAll &=
            WriteFile(file, c.pieces[i].data(), static_cast<DWORD>(c.pieces[i].size()), &written, NULL);
      }
      FILE_DISPOSITION_INFO drop = {TRUE};
      if (c.trouble == Trouble::Dropped)
        SetFileInformationByHandle(file, FileDispositionInfo, &drop, sizeof drop);
      if (c.trouble == Trouble::FlushFails) kernel::FailFileFlushesWith(EIO);
      SetLastError(ERROR_SUCCESS);
      r.closed = CloseHandle(file);
      r.closeError = GetLastError();
      return r;
    });
    chmod(shared.c_str(), 0755);
    ASSERT_TRUE(report);
    if (!report->notRoot) GTEST_SKIP() << "the child could not stop being root";
    EXPECT_EQ(report->created, c.createError == ERROR_SUCCESS);
    // Replacing a file answers ERROR_ALREADY_EXISTS, as for any replaced file.
    EXPECT_EQ(report->createError, c.createError == ERROR_SUCCESS ? ERROR_ALREADY_EXISTS : c.createError);
    if (report->created) {
      EXPECT_EQ(report->wroteAll, c.trouble != Trouble::LastWriteFails);
      EXPECT_EQ(report->closed, c.closeError == ERROR_SUCCESS);
      EXPECT_EQ(report->closeError, c.closeError);
    }
    if (!c.exists) {
      EXPECT_EQ(Listing(shared), std::vector<std::string>{});
      continue;
    }
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadBytes(path), c.after);
    EXPECT_EQ(Listing(shared), std::vector<std::string>{"score.txt"});
    struct stat after = {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written in place
  }
}

struct MountedReport {
  bool mounted;
  DWORD fullWriteError;
  DWORD fullCloseError;
  bool fullKeptTheOldFile;
  DWORD readOnlyError;
  bool readOnlyKeptTheOldFile;
};

// Makes this (child) process a mount namespace of its own, as a user in a
// user namespace of its own where the system allows that, and mounts a
// small tmpfs at `where`. False when the system allows neither.
bool MountSmallTmpfs(const std::string& where) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
}

// A real full disk and a real read-only file system, on a small tmpfs in a
// mount namespace of the test's own. Where no tmpfs can be mounted (no
// root, no user namespaces) the test is skipped; the full disk is then
// still met through the write hook (WrittenInPlace... and DroppedBytes...).
TEST(FileFailures, AFullOrReadOnlyFileSystemKeepsTheOldFile) {
  TestFolder folder;
  const std::string mounted = folder / "small";
  ASSERT_TRUE(fs::create_directory(mounted));
  std::optional<MountedReport> report = RunInChild<MountedReport>([&] {
    MountedReport r = {};
    r.mounted = MountSmallTmpfs(mounted);
    if (!r.mounted) return r;
    const std::string path = mounted + "/score.txt";
    WriteDirectly(path, "old");
    {
      // Everything the file system has left goes to a filler.
      std::ofstream filler(mounted + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < 64 && filler.write(block.data(), block.size()).flush(); ++i) {
      }
    }
    const std::string bytes(32768, 'N');
    HANDLE file = CreateForWriting(path);
    if (file == INVALID_HANDLE_VALUE) return r;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL))
      r.fullWriteError = GetLastError();
    if (!CloseHandle(file)) r.fullCloseError = GetLastError();
    r.fullKeptTheOldFile =
        ReadBytes(path) == "old" && Listing(mounted) == std::vector<std::string>{"filler", "score.txt"};

    if (mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return r;
    SetLastError(ERROR_SUCCESS);
    if (CreateForWriting(path) == INVALID_HANDLE_VALUE) r.readOnlyError = GetLastError();
    r.readOnlyKeptTheOldFile =
        ReadBytes(path) == "old" && Listing(mounted) == std::vector<std::string>{"filler", "score.txt"};
    return r;
  });
  ASSERT_TRUE(report);
  if (!report->mounted) GTEST_SKIP() << "no tmpfs can be mounted here (neither root nor user namespaces)";
  EXPECT_EQ(report->fullWriteError, ERROR_DISK_FULL);
  EXPECT_EQ(report->fullCloseError, ERROR_DISK_FULL);
  EXPECT_TRUE(report->fullKeptTheOldFile);
  EXPECT_EQ(report->readOnlyError, ERROR_WRITE_PROTECT);
  EXPECT_TRUE(report->readOnlyKeptTheOldFile);
}

}  // namespace
