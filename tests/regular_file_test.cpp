// Regular files opened for reading without blocking: a regular file is
// read whole, anything else at the name (a FIFO without a writer, a
// folder, a device, a name that is not there) is refused at once.
#include "kernel/regular_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using file_fixtures::TestFolder;

void Interrupt(int) {}

// Interrupts a call that blocks in this thread after a few seconds (it
// then fails with EINTR), so that an open that waits is a failure of the
// test rather than a test that never ends.
class BlockingGuard {
 public:
  BlockingGuard() {
    struct sigaction interrupt = {};
    interrupt.sa_handler = Interrupt;  // no SA_RESTART: the call fails
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGALRM, &interrupt, &old_);
    alarm(kSeconds);
  }
  ~BlockingGuard() {
    alarm(0);
    sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  static constexpr unsigned kSeconds = 5;
  struct sigaction old_ = {};
};

TEST(RegularFile, OnlyARegularFileIsOpenedAndRead) {
  TestFolder folder;
  struct Case {
    const char* name;
    std::function<std::string()> make;  // answers the path to open
    int openError;                      // errno of a refused open; 0: it opens
    std::optional<std::string> read;    // what ReadRegularFile answers with a limit of 16
  };
  const Case cases[] = {
      {"a regular file",
       [&] {
         std::ofstream(folder / "file") << "tarnel";
         return folder / "file";
       },
       0, "tarnel"},
      {"an empty file",
       [&] {
         std::ofstream(folder / "empty") << "";
         return folder / "empty";
       },
       0, ""},
      {"a file of the limit's size",
       [&] {
         std::ofstream(folder / "sixteen") << std::string(16, 'x');
         return folder / "sixteen";
       },
       0, std::string(16, 'x')},
      {"a file over the limit",
       [&] {
         std::ofstream(folder / "large") << std::string(17, 'x');
         return folder / "large";
       },
       0, std::nullopt},
      {"a link to a regular file",
       [&] {
         std::ofstream(folder / "target") << "linked";
         fs::create_symlink(folder / "target", folder / "link");
         return folder / "link";
       },
       0, "linked"},
      {"a FIFO without a writer",
       [&] {
         EXPECT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
         return folder / "fifo";
       },
       EINVAL, std::nullopt},
      {"a folder", [&] { return folder.path().string(); }, EINVAL, std::nullopt},
      {"a device", [] { return std::string("/dev/null"); }, EINVAL, std::nullopt},
      {"nothing at the name", [&] { return folder / "missing"; }, ENOENT, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    struct stat status = {};
    int fd = -1, error = 0;
    {
      BlockingGuard guard;
      fd = kernel::OpenRegularFileForReading(path, &status);
      error = errno;
    }
    if (fd >= 0) {
      EXPECT_EQ(c.openError, 0) << "opened";
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a program started later inherits no descriptor";
      close(fd);
    } else {
      EXPECT_EQ(error, c.openError);
    }
    BlockingGuard guard;
    EXPECT_EQ(kernel::ReadRegularFile(path, 16), c.read);
  }
}

}  // namespace
