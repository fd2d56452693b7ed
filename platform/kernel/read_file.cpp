#include "kernel/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/errors.h"
#include "kernel/folder_entries.h"

namespace kernel {
namespace {

// The error of a refused open; `finalLink` tells a link refused at the last
// part (ELOOP under O_NOFOLLOW) from a loop of links.
DWORD OpenError(int error, const std::string& path, FinalLink finalLink) {
  switch (error) {
    case ENOENT:
      return MissingNameError(path);
    case EINVAL:  // not a regular file (OpenRegularFileForReading)
    case ENXIO:   // a socket, or a device with nothing behind it
    case ENODEV:
      return ERROR_ACCESS_DENIED;
    case ELOOP:
      if (finalLink == FinalLink::kRefuse) return ERROR_CANT_ACCESS_FILE;
      break;
    default:
      break;
  }
  return ErrorFromErrno(error);
}

}  // namespace

ReadingStart ReadingFile::Open(const std::string& path, FinalLink finalLink) {
  struct stat status = {};
  const int file = OpenRegularFileForReading(path, &status, finalLink);
  if (file < 0) return {nullptr, OpenError(errno, path, finalLink)};
  return {std::unique_ptr<ReadingFile>(new ReadingFile(file)), ERROR_SUCCESS};
}

ReadingFile::~ReadingFile() { close(file_); }

ReadOutcome ReadingFile::Read(std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = read(file_, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const DWORD error = errno == EIO ? DWORD{ERROR_READ_FAULT} : ErrorFromErrno(errno);
      return {done, error};
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return {done, ERROR_SUCCESS};
}

SizeOutcome ReadingFile::Size() const {
  struct stat status = {};
  if (fstat(file_, &status) != 0) return {0, ErrorFromErrno(errno)};
  return {static_cast<uint64_t>(status.st_size), ERROR_SUCCESS};
}

}  // namespace kernel
