// Files written in place of their target: a temporary file beside the
// target takes the writes and is renamed over the target only once every
// write went, so an existing file is never left half written. In a folder
// that takes no new file but holds a target the user may write, the target
// is written in place: the new bytes wait in memory and go in one write at
// the close, the old ones are kept to write back when that fails. Where the
// start keeps save records (kernel/save_records.h), the temporary file's
// path is recorded before it is made and the old bytes of a target written
// in place are copied to the state folder before it is touched, so that the
// next start can finish what a kill or a crash left. Also the table of file
// handles. The only code that knows the POSIX file calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct stat;

namespace kernel {

class ReplacementFile;
class NewFile;
class ReadingFile;  // kernel/read_file.h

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
  // When the folder takes no new file (no permission, no room for an
  // entry) but the target exists and may be written and read, the target
  // is opened to be written in place instead, its bytes kept (up to
  // kMaxKeptBytes) and, where the save records are kept, copied durably
  // into them. Fails when the folder is missing, the target is a
  // folder or anything but a regular file, or neither way is open.
  static ReplacementStart Begin(const std::string& path);

  // The largest target written in place: its old bytes are held in memory.
  static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

  // Removes the temporary file unless it was put in place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends all of `bytes`, over partial writes and interruptions (in
  // place, to the bytes held for the commit, up to kMaxKeptBytes). After a
  // failure this and every later write fail with the first error, and the
  // file will not be put in place.
  WriteOutcome Write(std::span<const uint8_t> bytes);

  // Marks the new bytes to be dropped at the commit (or not, again), as if
  // the file were deleted when it closes: the target then stays as it was.
  void SetDropped(bool dropped) { dropped_ = dropped; }

  // Flushes the temporary file, renames it over the target and flushes the
  // folder; in place, writes the new bytes over the target in one go, cuts
  // it to their length, flushes it and removes the copy of its old bytes.
  // After an earlier or a new failure, or when the bytes are dropped, the
  // temporary file is removed (in place, the old bytes are written back)
  // and the target stays as it was; answers why, or success for dropped
  // bytes. Called once.
  DWORD Commit();

  DWORD failure() const { return failure_; }
  bool inPlace() const { return inPlace_; }

 private:
  ReplacementFile(int folder, int file, std::string tempName, std::string targetName);
  static std::unique_ptr<ReplacementFile> BeginInPlace(int folder, const std::string& name,
                                                       const std::string& targetPath,
                                                       const struct stat& target);
  WriteOutcome Buffer(std::span<const uint8_t> bytes);
  DWORD CommitInPlace();
  int WriteAllAt(std::string_view bytes);
  DWORD RestoreOldBytes();
  DWORD DiscardWith(DWORD error);

  int folder_;  // the folder of both files (read-only, else O_PATH)
  int file_;    // the file being written; -1 once closed
  std::string
      tempName_;  // the temporary file's name in the folder; empty in place and once renamed or removed
  std::string targetName_;  // the name it takes in the end
  DWORD failure_ = ERROR_SUCCESS;
  bool dropped_ = false;           // the new bytes are not to be put in place
  bool inPlace_ = false;           // the target itself takes the writes
  std::string oldBytes_;           // in place: the target's bytes before the save
  std::string newBytes_;           // in place: the bytes written so far, held until the commit
  bool touched_ = false;           // in place: the commit has begun writing the target
  bool backedUp_ = false;          // in place: the old bytes are copied into the save records
  std::string recordedTemporary_;  // the temporary file's path in the save records; empty when unrecorded
  size_t written_ = 0;             // the bytes written so far
};

// A file made new for writing, under a name nothing had: its writes go
// straight to it, a flush puts them on the disk, and it stays, whatever it
// holds, when its handle closes. A program that replaces a file of its
// own whole and durably writes one of these beside it, flushes it and
// moves it over the old one (MoveFileExW), in fewer system calls than a
// replacement takes, which must find the target and keep its mode.
class NewFile {
 public:
  struct Start {
    std::unique_ptr<NewFile> file;  // null when it cannot be made
    DWORD error = ERROR_SUCCESS;    // why not: ERROR_FILE_EXISTS when any name (a link too) is there
  };
  // Makes `path` (UTF-8, relative to the current folder) with the user's
  // umask; never opens what is there already.
  static Start Create(const std::string& path);

  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends all of `bytes`, over partial writes and interruptions. After a
  // failure this and every later write fail with the first error.
  WriteOutcome Write(std::span<const uint8_t> bytes);
  // Puts what was written on the disk.
  DWORD Flush();
  // Closes the file, which stays; answers what the close said. Called once.
  DWORD Close();

 private:
  explicit NewFile(int file) : file_(file) {}
  int file_;  // -1 once closed
  DWORD failure_ = ERROR_SUCCESS;
};

// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose
// default action kills the process, silently, before the write can fail.
// The program has no use for the signal, so the entry ignores it for the
// whole process before anything else, and every replacement file makes
// sure of it: a write past the limit then fails with EFBIG, which a save
// reports as a file too large and the font cache as one it cannot write.
void IgnoreFileSizeSignal();

// The test hook: from now on every write of a file fails with this errno
// (ENOSPC: the disk is full), as the system's write would; 0 ends it.
void FailFileWritesWith(int error);
// The test hook: from now on every temporary file fails to be made with
// this errno (EACCES: a folder that takes no new file, even for root); 0
// ends it.
void FailTemporaryFilesWith(int error);
// The test hook: from now on every flush of a file before it is put in
// place fails with this errno (EIO: an error the disk reports late); 0 ends
// it.
void FailFileFlushesWith(int error);

// File handles are values of the table's own (kernel/handle_table.h), never
// INVALID_HANDLE_VALUE; AddFileHandle answers null, and drops the file, only
// when every handle of the table's range is open. Files being replaced,
// new files and files being read (kernel/read_file.h) share the table, so
// that one close takes any. The table is used from the program's thread.
struct FileOfHandle {
  std::unique_ptr<ReplacementFile> writing;  // exactly one of the three
  std::unique_ptr<NewFile> created;
  std::unique_ptr<ReadingFile> reading;
};

HANDLE AddFileHandle(std::unique_ptr<ReplacementFile> file);
HANDLE AddFileHandle(std::unique_ptr<NewFile> file);
HANDLE AddFileHandle(std::unique_ptr<ReadingFile> file);
// The file of a handle of its kind; null for a handle of another kind and
// for one the table does not know.
ReplacementFile* FileFromHandle(HANDLE handle);
NewFile* NewFileFromHandle(HANDLE handle);
ReadingFile* ReadingFileFromHandle(HANDLE handle);
// Whether the handle is a live file handle of either kind.
bool IsFileHandle(HANDLE handle);
// Takes the file out of the table: the handle is gone from then on. Nothing
// for a handle the table does not know.
std::optional<FileOfHandle> TakeFileHandle(HANDLE handle);

}  // namespace kernel
