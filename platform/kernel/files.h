// Files written in place of their target: a temporary file beside the
// target takes the writes and is renamed over the target only once every
// write went, so an existing file is never left half written. Also the
// table of file handles. The only code that knows the POSIX file calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kernel {

class ReplacementFile;

struct ReplacementStart {
  std::unique_ptr<ReplacementFile> file;  // null when the target cannot be made
  DWORD error = ERROR_SUCCESS;            // why not
  bool replacing = false;                 // the target exists
};

struct WriteOutcome {
  size_t written = 0;           // the bytes that went, even after a failure
  DWORD error = ERROR_SUCCESS;  // why the rest did not
};

class ReplacementFile {
 public:
  // Creates the temporary file that will replace `path` (UTF-8, relative to
  // the current folder). A symbolic link is written through: the file it
  // leads to in the end is the one replaced, and the link stays. A new file
  // gets the user's umask, a replaced one keeps its permission bits.
  // Fails when the folder is missing, the target is a folder or anything
  // but a regular file, or the folder or the target is not writable.
  static ReplacementStart Begin(const std::string& path);

  // Removes the temporary file unless it was put in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends all of `bytes`, over partial writes and interruptions. After a
  // failure this and every later write fail with the first error, and the
  // file will not be put in place.
  WriteOutcome Write(std::span<const uint8_t> bytes);

  // Flushes the temporary file, renames it over the target and flushes the
  // folder. After an earlier or a new failure the temporary file is removed
  // and the target stays as it was; answers why. Called once.
  DWORD Commit();

  DWORD failure() const { return failure_; }

 private:
  ReplacementFile(int folder, int file, std::string tempName, std::string targetName);
  DWORD DiscardWith(DWORD error);

  int folder_;              // the folder of both files (O_PATH)
  int file_;                // the temporary file, open for writing; -1 once closed
  std::string tempName_;    // its name in the folder; empty once renamed or removed
  std::string targetName_;  // the name it takes in the end
  DWORD failure_ = ERROR_SUCCESS;
};

// File handles are values of the table's own (kernel/handle_table.h), never
// INVALID_HANDLE_VALUE; AddFileHandle answers null, and drops the file, only
// when every handle of the table's range is open. The table is used from the
// program's thread.
HANDLE AddFileHandle(std::unique_ptr<ReplacementFile> file);
ReplacementFile* FileFromHandle(HANDLE handle);
// Takes the file out of the table: the handle is gone from then on. Null for
// a handle the table does not know.
std::unique_ptr<ReplacementFile> TakeFileHandle(HANDLE handle);

}  // namespace kernel
