// The process lock: held against every other process while its holder
// runs, answered again to its holder, free again once the holder ends, and
// never taken through a name that is not a regular file; and the platform
// call that forwards to it, HoldProcessLockW, with its errors.
#include <windows.h>

#include <tarnel_ext.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kernel/errors.h"
#include "kernel/process_lock.h"
#include "tests/support/file_fixtures.h"

namespace {

using file_fixtures::TestFolder;
using file_fixtures::Wide;

// Runs `contend` in a child process and answers what it answers (or -1).
// A child shares this process's memory as it was, held locks included, so
// it contends with a flock of its own rather than through HoldProcessLock.
template <typename Contend>
int InChild(Contend contend) {
  const pid_t child = fork();
  if (child == 0) _exit(contend());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The errno of another process's attempt to lock `path`, 0 when it can.
int FlockInChild(const std::string& path) {
  return InChild([&] {
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) return errno;
    return flock(file, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  });
}

TEST(ProcessLock, IsHeldAgainstOtherProcessesUntilItsHolderEnds) {
  TestFolder folder;
  const std::string path = folder / "lock";

  // A child that takes the lock and ends: the lock ends with it.
  ASSERT_EQ(InChild([&] { return kernel::HoldProcessLock(path); }), 0);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  ASSERT_EQ(kernel::HoldProcessLock(path), 0);
  EXPECT_EQ(kernel::HoldProcessLock(path), 0) << "the holder asks again";
  EXPECT_EQ(kernel::HoldProcessLock(folder / "./lock"), 0) << "the holder asks by another name";
  EXPECT_EQ(FlockInChild(path), EWOULDBLOCK);
  EXPECT_EQ(FlockInChild(folder / "other-lock"), 0) << "another file's lock is another lock";
}

TEST(ProcessLock, ANameThatIsNoRegularFileIsRefused) {
  TestFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink((folder / "elsewhere").c_str(), (folder / "link").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"a FIFO, which must not hang the open", folder / "fifo", EINVAL},
      {"a folder", folder / "folder", EISDIR},
      {"a link", folder / "link", ELOOP},
      {"a missing folder", folder / "missing/lock", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kernel::HoldProcessLock(c.path), c.error);
  }
  struct stat status;
  EXPECT_NE(lstat((folder / "elsewhere").c_str(), &status), 0) << "the link made its target";
}

// A child process that holds the flock of `path` until it is let go: its
// pipe closes. The child ends when the object does.
class LockingChild {
 public:
  explicit LockingChild(const std::string& path) {
    int held[2];
    int release[2];
    if (pipe(held) != 0 || pipe(release) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(held[0]);
      close(release[1]);
      const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char locked = file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
      if (write(held[1], &locked, 1) != 1) _exit(1);
      char byte;
      while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(held[1]);
    close(release[0]);
    release_ = release[1];
    char locked = 0;
    holds_ = child_ > 0 && read(held[0], &locked, 1) == 1 && locked == 1;
    close(held[0]);
  }
  ~LockingChild() {
    if (release_ >= 0) close(release_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  LockingChild(const LockingChild&) = delete;
  LockingChild& operator=(const LockingChild&) = delete;

  bool holds() const { return holds_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

TEST(ProcessLock, HoldProcessLockWIsRefusedWhileAnotherProcessHoldsIt) {
  TestFolder folder;
  const std::u16string lock = Wide(folder / "lock");
  {
    LockingChild child(folder / "lock");
    ASSERT_TRUE(child.holds());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(HoldProcessLockW(lock.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  }
  EXPECT_TRUE(HoldProcessLockW(lock.c_str())) << "the child that held it has ended";
  EXPECT_TRUE(HoldProcessLockW(lock.c_str())) << "the holder asks again";
  EXPECT_EQ(FlockInChild(folder / "lock"), EWOULDBLOCK);
  struct stat status;
  ASSERT_EQ(stat((folder / "lock").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(ProcessLock, HoldProcessLockWRefusesWhatIsNoLockFile) {
  TestFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink((folder / "elsewhere").c_str(), (folder / "link").c_str()), 0);
  struct Case {
    const char* name;
    std::u16string path;
    DWORD error;
  };
  const Case cases[] = {
      {"a FIFO, which must not hang the open", Wide(folder / "fifo"), kernel::ErrorFromErrno(EINVAL)},
      {"a folder", Wide(folder / "folder"), ERROR_ACCESS_DENIED},
      {"a link", Wide(folder / "link"), kernel::ErrorFromErrno(ELOOP)},
      {"a missing folder", Wide(folder / "missing/lock"), ERROR_PATH_NOT_FOUND},
      {"an empty name", u"", ERROR_PATH_NOT_FOUND},
      {"a lone surrogate", Wide(folder / "lock") + u"\xD800", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(HoldProcessLockW(c.path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(HoldProcessLockW(NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  struct stat status;
  EXPECT_NE(lstat((folder / "elsewhere").c_str(), &status), 0) << "the link made its target";
  EXPECT_NE(lstat((folder / "lock").c_str(), &status), 0) << "a refused name made a file";
}

}  // namespace
