// The process lock: held against every other process while its holder
// runs, answered again to its holder, free again once the holder ends, and
// never taken through a name that is not a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kernel/process_lock.h"
#include "tests/support/file_fixtures.h"

namespace {

using file_fixtures::TestFolder;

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

}  // namespace
