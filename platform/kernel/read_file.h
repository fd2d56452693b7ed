// Files opened for reading: a regular file only, opened the way that cannot
// block (kernel/regular_file.h), read front to back in pieces of the
// caller's size. The handles of these files share the table of the files
// being written (kernel/files.h).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "kernel/regular_file.h"

namespace kernel {

class ReadingFile;

struct ReadingStart {
  std::unique_ptr<ReadingFile> file;  // null when the file cannot be opened
  DWORD error = ERROR_SUCCESS;        // why not
};

struct ReadOutcome {
  size_t read = 0;              // the bytes read, even before a failure
  DWORD error = ERROR_SUCCESS;  // why the rest were not
};

struct SizeOutcome {
  uint64_t size = 0;
  DWORD error = ERROR_SUCCESS;
};

class ReadingFile {
 public:
  // Opens the regular file at `path` (UTF-8, relative to the current
  // folder). Fails with ERROR_FILE_NOT_FOUND when it is missing,
  // ERROR_PATH_NOT_FOUND when its folder is, ERROR_ACCESS_DENIED when the
  // name is anything but a regular file (a folder, a FIFO, a device, a
  // socket) or may not be read, and, when a link at the last part is
  // refused, ERROR_CANT_ACCESS_FILE for a link there.
  static ReadingStart Open(const std::string& path, FinalLink finalLink);

  ~ReadingFile();
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

  // Fills `buffer` from where the last read ended, over short reads and
  // interruptions; fewer bytes only at the end of the file.
  ReadOutcome Read(std::span<uint8_t> buffer);

  // The size the file has now.
  SizeOutcome Size() const;

 private:
  explicit ReadingFile(int file) : file_(file) {}

  int file_;  // open for reading, at the position of the next read
};

}  // namespace kernel
