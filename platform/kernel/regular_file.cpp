/*
 * Opens a path without waiting on it, then judges the open descriptor rather than the name, and
 * reads the whole file through that same descriptor. The reader sizes its buffer from the status
 * the opener filled in, so the type check, the limit and the bytes all concern one file even if
 * the name is replaced meanwhile.
 */
#include "kernel/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kernel {

int OpenRegularFileForReading(const std::string& path, struct stat* status, FinalLink finalLink) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (finalLink == FinalLink::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  int error = 0;
  if (fstat(fd, status) != 0)
    error = errno;
  else if (!S_ISREG(status->st_mode))
    error = EINVAL;
  if (error == 0) return fd;
  close(fd);
  // close may change errno, so the reason found earlier is put back after it.
  errno = error;
  return -1;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit) {
  struct stat status = {};
  const int fd = OpenRegularFileForReading(path, &status);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  if (status.st_size >= 0 && static_cast<unsigned long long>(status.st_size) <= limit) {
    // A file cut while it is read answers what was there; one that grew,
    // its bytes up to the size it had.
    std::string buffer(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    bool failed = false;
    while (done < buffer.size()) {
      const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
      if (got < 0 && errno == EINTR) continue;
      failed = got < 0;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    buffer.resize(done);
    if (!failed) text = std::move(buffer);
  }
  close(fd);
  return text;
}

}  // namespace kernel
