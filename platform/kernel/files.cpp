// Replacement files, new files and the file handle table. The target's folder is held
// open from the start, so the temporary file, the rename and the
// removal all happen in the one folder the target was found in, whatever
// the current folder or the folder's name do meanwhile.
#include "kernel/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <ctime>
#include <new>
#include <optional>
#include <utility>

#include "kernel/errors.h"
#include "kernel/handle_table.h"
#include "kernel/read_file.h"
#include "kernel/save_records.h"

namespace kernel {
namespace {

constexpr int kMaxLinks = 40;                // links followed before giving up, as the system does
constexpr int kTemporaryNameAttempts = 100;  // names tried before the folder counts as full
constexpr size_t kRandomLetters = 6;         // the ".XXXXXX" of a temporary name
constexpr mode_t kNewFileMode = 0666;        // before the umask, as for any new file

struct PathParts {
  std::string folder;  // "." for a bare name
  std::string name;    // empty when the path ends in '/'
};

PathParts SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

struct FinalTarget {
  std::string path;  // links followed
  bool exists = false;
  struct stat status = {};  // when it exists
  DWORD error = ERROR_SUCCESS;
};

FinalTarget TargetError(int error) {
  FinalTarget target;
  target.error = ErrorFromErrno(error);
  return target;
}

// Follows `path` through symbolic links to the file they lead to in the end,
// which may not exist yet (a dangling link makes its target). A relative
// link is read from the folder of the link.
FinalTarget FollowLinks(std::string path) {
  for (int links = 0;; ++links) {
    FinalTarget target;
    if (lstat(path.c_str(), &target.status) != 0) {
      if (errno != ENOENT) return TargetError(errno);
      target.path = std::move(path);
      return target;
    }
    if (!S_ISLNK(target.status.st_mode)) {
      target.path = std::move(path);
      target.exists = true;
      return target;
    }
    if (links == kMaxLinks) return TargetError(ELOOP);
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length < 0) return TargetError(errno);
    if (static_cast<size_t>(length) == sizeof text) return TargetError(ENAMETOOLONG);
    std::string linked(text, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (!linked.empty() && linked.front() != '/' && slash != std::string::npos)
      linked.insert(0, path, 0, slash + 1);
    path = std::move(linked);
  }
}

// ".<name>.XXXXXX", the name cut (at a character) so that the whole stays
// within the longest name the folder takes.
std::string TemporaryNamePrefix(const std::string& name) {
  const size_t room = NAME_MAX - 2 - kRandomLetters;
  size_t keep = name.size() < room ? name.size() : room;
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + ".";
}

// The letters of a temporary name. The system's randomness seeds the run's
// names once; each name after it is the next step of a SplitMix64 sequence
// from there. The names need only be hard to foresee and unlikely to meet
// a name in the folder (O_EXCL makes a name taken harmless), and a save
// spends no system call on them.
std::string RandomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t s_state = 0;
  static bool s_seeded = false;
  if (!s_seeded) {
    if (getrandom(&s_state, sizeof s_state, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof s_state))
      s_state = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
    s_seeded = true;
  }
  uint64_t bits = (s_state += 0x9E3779B97F4A7C15u);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  std::string letters;
  for (size_t i = 0; i < kRandomLetters; ++i, bits /= sizeof kLetters - 1)
    letters += kLetters[bits % (sizeof kLetters - 1)];
  return letters;
}

struct TemporaryFile {
  int file = -1;
  std::string name;
  std::string recorded;  // its full path in the save records; empty when unrecorded
  int error = 0;         // errno when there is no file
};

int g_failTemporaryFilesWith = 0;  // the test hook's errno for every new temporary file; 0 none

// A new file of a name nobody has, made exclusively (O_EXCL follows no link
// and takes no existing file). Made with 0666 so that the system applies
// the umask (and any default ACL of the folder) as for any new file, with
// no need to read the umask, which other threads might be changing. Its
// path (in `folderPath`) goes into the save records before the file is
// made, so that a kill at any moment leaves no file unrecorded, and out
// again when the name is taken or the file cannot be made. A file of the
// state folder's own is not recorded: the start clears that folder's
// temporary files by their shape, as nobody else's files are there.
TemporaryFile CreateTemporaryFile(int folder, const std::string& folderPath, const std::string& targetName) {
  const std::string prefix = TemporaryNamePrefix(targetName);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    TemporaryFile temporary;
    temporary.name = prefix + RandomLetters();
    if (SaveRecordsState() == SaveRecords::kKept && !IsRecordsFolder(folder) &&
        RecordTemporaryFile(folderPath + "/" + temporary.name))
      temporary.recorded = folderPath + "/" + temporary.name;
    if (g_failTemporaryFilesWith != 0)
      errno = g_failTemporaryFilesWith;
    else
      temporary.file =
          openat(folder, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (temporary.file >= 0) return temporary;
    const int error = errno;
    if (!temporary.recorded.empty()) ForgetTemporaryFile(temporary.recorded);
    if (error != EEXIST) return {-1, {}, {}, error};
  }
  return {-1, {}, {}, EEXIST};
}

// The folder's absolute path, for the save records, which a start reads
// from any current folder.
std::string AbsoluteFolder(const std::string& folder) {
  if (folder.front() == '/') return folder;
  char current[PATH_MAX];
  if (getcwd(current, sizeof current) == nullptr) return folder;
  const std::string base = current;
  if (folder == ".") return base;
  return (base == "/" ? "" : base) + "/" + folder;
}

// The replaced file's owner (best effort: only root may give a file away,
// and a group only to one it belongs to) and permission bits.
int KeepOwnerAndMode(int file, const struct stat& old) {
  if (fchown(file, old.st_uid, old.st_gid) != 0) {
    // The group alone, where the owner cannot be given; else the file stays ours.
    [[maybe_unused]] const int groupOnly = fchown(file, static_cast<uid_t>(-1), old.st_gid);
  }
  return fchmod(file, old.st_mode & 07777) == 0 ? 0 : errno;
}

// Whether a temporary file could not be made for want of the right or the
// room to add a name to the folder, which writing the target in place needs
// neither of.
bool FolderTakesNoNewFile(int error) {
  return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// Reads the whole of an open file from its start, or nothing when it cannot
// be read or holds more than `limit` bytes.
std::optional<std::string> ReadWhole(int file, size_t limit) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = pread(file, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > limit) return std::nullopt;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

int g_failWritesWith = 0;   // the test hook's errno for every write; 0 none
int g_failFlushesWith = 0;  // the test hook's errno for every flush of a file; 0 none

// fsync, or the test hook's failure in its place.
int FlushFile(int file) {
  if (g_failFlushesWith == 0) return fsync(file);
  errno = g_failFlushesWith;
  return -1;
}

// All of `bytes` at the file's offset, over partial writes and
// interruptions (the test hook's failure in place of the first write).
WriteOutcome WriteAll(int file, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = -1;
    if (g_failWritesWith != 0)
      errno = g_failWritesWith;
    else
      n = write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A regular file takes at least one byte of a write or says why not;
    // 0 would loop for ever.
    if (n <= 0) return {done, n < 0 ? ErrorFromErrno(errno) : DWORD{ERROR_WRITE_FAULT}};
    done += static_cast<size_t>(n);
  }
  return {done, ERROR_SUCCESS};
}

using FileTable = HandleTable<HANDLE, FileOfHandle>;

FileTable& Files() {
  static FileTable table(kFileHandles);
  return table;
}

}  // namespace

// Only the default action is replaced: a handler or an ignore somebody set
// stays theirs.
void IgnoreFileSizeSignal() {
  struct sigaction current = {};
  if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void FailFileWritesWith(int error) { g_failWritesWith = error; }

void FailFileFlushesWith(int error) { g_failFlushesWith = error; }

void FailTemporaryFilesWith(int error) { g_failTemporaryFilesWith = error; }

ReplacementStart ReplacementFile::Begin(const std::string& path) {
  // Again, once, for code that did not start through the entry (tests, fuzzers).
  static const bool s_signalIgnored = (IgnoreFileSizeSignal(), true);
  (void)s_signalIgnored;
  FinalTarget target = FollowLinks(path);
  if (target.error != ERROR_SUCCESS) return {nullptr, target.error};
  // A folder cannot be replaced by a file; nor, here, can a device, a pipe
  // or a socket, which a rename would take away rather than write to.
  if (target.exists && !S_ISREG(target.status.st_mode)) return {nullptr, ERROR_ACCESS_DENIED};

  PathParts parts = SplitPath(target.path);
  if (parts.name.empty()) return {nullptr, ERROR_INVALID_NAME};
  // Opened for reading, so that the same descriptor flushes the folder after
  // the rename; a folder the user may write but not read is held by its
  // path alone (O_PATH), and is then not flushed.
  int folder = open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 && errno == EACCES) folder = open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return {nullptr, ErrorFromErrno(errno)};
  // A write-protected file stays, as it would for a plain open for writing.
  if (target.exists && faccessat(folder, parts.name.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    close(folder);
    return {nullptr, ErrorFromErrno(error)};
  }

  const std::string folderPath =
      SaveRecordsState() == SaveRecords::kNotStarted ? std::string() : AbsoluteFolder(parts.folder);
  TemporaryFile temporary = CreateTemporaryFile(folder, folderPath, parts.name);
  if (temporary.file < 0) {
    // A shared folder may let its users write its files but not add any.
    if (target.exists && FolderTakesNoNewFile(temporary.error)) {
      if (std::unique_ptr<ReplacementFile> file =
              BeginInPlace(folder, parts.name, folderPath + "/" + parts.name, target.status))
        return {std::move(file), ERROR_SUCCESS, true};
    }
    close(folder);
    return {nullptr, ErrorFromErrno(temporary.error)};
  }
  std::unique_ptr<ReplacementFile> file(
      new ReplacementFile(folder, temporary.file, std::move(temporary.name), std::move(parts.name)));
  file->recordedTemporary_ = std::move(temporary.recorded);
  if (target.exists) {
    if (const int error = KeepOwnerAndMode(file->file_, target.status); error != 0)
      return {nullptr, ErrorFromErrno(error)};
  }
  return {std::move(file), ERROR_SUCCESS, target.exists};
}

// The target opened for reading and writing, which must still be the regular
// file that was found (O_NOFOLLOW, the same inode), with its bytes read and
// copied into the save records (at `targetPath`, absolute) before anything
// touches the target; null when any of that but the copy fails. The folder
// stays the caller's on failure.
std::unique_ptr<ReplacementFile> ReplacementFile::BeginInPlace(int folder, const std::string& name,
                                                               const std::string& targetPath,
                                                               const struct stat& target) {
  const int file = openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return nullptr;
  struct stat status = {};
  std::optional<std::string> old;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == target.st_dev &&
      status.st_ino == target.st_ino)
    old = ReadWhole(file, kMaxKeptBytes);
  if (!old) {
    close(file);
    return nullptr;
  }
  std::unique_ptr<ReplacementFile> replacement(new ReplacementFile(folder, file, {}, name));
  replacement->inPlace_ = true;
  replacement->backedUp_ = RecordBackup(targetPath, *old);
  replacement->oldBytes_ = std::move(*old);
  return replacement;
}

ReplacementFile::ReplacementFile(int folder, int file, std::string tempName, std::string targetName)
    : folder_(folder), file_(file), tempName_(std::move(tempName)), targetName_(std::move(targetName)) {}

ReplacementFile::~ReplacementFile() { DiscardWith(ERROR_SUCCESS); }

WriteOutcome ReplacementFile::Write(std::span<const uint8_t> bytes) {
  if (failure_ != ERROR_SUCCESS) return {0, failure_};
  assert(file_ >= 0 && "no writes after the commit");
  if (inPlace_) return Buffer(bytes);
  const WriteOutcome outcome = WriteAll(file_, bytes);
  failure_ = outcome.error;
  written_ += outcome.written;
  return outcome;
}

// In place the new bytes wait in memory for the commit, which writes them
// in one go: the target is touched as briefly as it can be.
WriteOutcome ReplacementFile::Buffer(std::span<const uint8_t> bytes) {
  if (g_failWritesWith != 0) failure_ = ErrorFromErrno(g_failWritesWith);
  if (newBytes_.size() + bytes.size() > kMaxKeptBytes) failure_ = ERROR_NOT_ENOUGH_MEMORY;
  if (failure_ != ERROR_SUCCESS) return {0, failure_};
  try {
    newBytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::bad_alloc&) {
    failure_ = ERROR_NOT_ENOUGH_MEMORY;
    return {0, failure_};
  }
  written_ = newBytes_.size();
  return {bytes.size(), ERROR_SUCCESS};
}

DWORD ReplacementFile::Commit() {
  assert(file_ >= 0 && "a file is committed once");
  if (inPlace_) return CommitInPlace();
  if (dropped_) return DiscardWith(ERROR_SUCCESS);
  if (failure_ != ERROR_SUCCESS) return DiscardWith(failure_);
  if (FlushFile(file_) != 0) return DiscardWith(ErrorFromErrno(errno));
  // The descriptor is gone whatever close answers; EINTR says nothing about
  // the data, which fsync has already put on the disk.
  if (close(std::exchange(file_, -1)) != 0 && errno != EINTR) return DiscardWith(ErrorFromErrno(errno));
  if (renameat(folder_, tempName_.c_str(), folder_, targetName_.c_str()) != 0)
    return DiscardWith(ErrorFromErrno(errno));
  tempName_.clear();

  // The rename lasts through a power cut only once the folder is flushed.
  // A file system that cannot flush a folder (EINVAL) has nothing to
  // flush; any other failure is reported, though the new file is in place.
  // The folder's descriptor was opened for reading where the user may read
  // it; one held by its path alone (EBADF) cannot be flushed.
  // FIXME: a folder we may write to but not read cannot be flushed.
  DWORD error = ERROR_SUCCESS;
  if (fsync(folder_) != 0 && errno != EINVAL && errno != EBADF) error = ErrorFromErrno(errno);
  return DiscardWith(error);
}

// The new bytes in one write over the start of the target, which is then cut
// to their length and flushed; only then does the copy of the old bytes in
// the save records go. After a failure, or when they are dropped, the
// target was never touched; after a failure of its own the old bytes are
// written back. The first error is the one answered.
// FIXME: when writing the old bytes back fails too, only the first failure
// is reported; the target is left damaged until the next start puts the
// copy back, or for good when there is no copy.
DWORD ReplacementFile::CommitInPlace() {
  if (dropped_) return DiscardWith(ERROR_SUCCESS);
  if (failure_ != ERROR_SUCCESS) return DiscardWith(failure_);
  touched_ = true;
  if (const int error = WriteAllAt(newBytes_); error != 0) return DiscardWith(ErrorFromErrno(error));
  if (ftruncate(file_, static_cast<off_t>(newBytes_.size())) != 0 || FlushFile(file_) != 0)
    return DiscardWith(ErrorFromErrno(errno));
  oldBytes_.clear();
  close(std::exchange(file_, -1));  // in place for good: nothing to write back
  // A copy left behind would put the old bytes back at the next start, so
  // the save is not done until it is gone.
  if (std::exchange(backedUp_, false))
    if (const int error = RemoveBackup(); error != 0) return DiscardWith(ErrorFromErrno(error));
  return DiscardWith(ERROR_SUCCESS);
}

// All of `bytes` from the start of the file (the test hook's failure in
// place of the first write).
int ReplacementFile::WriteAllAt(std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = -1;
    if (g_failWritesWith != 0)
      errno = g_failWritesWith;
    else
      n = pwrite(file_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The target as it was: cut back first, which gives back any room the new
// bytes took beyond the old ones, then the old bytes over the new. A file
// the commit never touched is as it was.
DWORD ReplacementFile::RestoreOldBytes() {
  if (!touched_) return ERROR_SUCCESS;
  if (ftruncate(file_, static_cast<off_t>(oldBytes_.size())) != 0) return ErrorFromErrno(errno);
  for (size_t done = 0; done < oldBytes_.size();) {
    const ssize_t n =
        pwrite(file_, oldBytes_.data() + done, oldBytes_.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
    done += static_cast<size_t>(n);
  }
  return fsync(file_) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

// Closes what is still open (a target written in place gets its old bytes
// back first) and removes the temporary file unless it was renamed, and
// then its record; answers `error`, so that a failure reads as one line.
// The copy of a target's old bytes goes once the target holds them again;
// when they could not be written back it stays for the next start.
DWORD ReplacementFile::DiscardWith(DWORD error) {
  const bool restored = !(inPlace_ && file_ >= 0) || RestoreOldBytes() == ERROR_SUCCESS;
  if (file_ >= 0) close(std::exchange(file_, -1));
  if (std::exchange(backedUp_, false) && restored) RemoveBackup();
  if (!tempName_.empty()) unlinkat(folder_, std::exchange(tempName_, {}).c_str(), 0);
  if (!recordedTemporary_.empty()) ForgetTemporaryFile(std::exchange(recordedTemporary_, {}));
  if (folder_ >= 0) close(std::exchange(folder_, -1));
  return error;
}

NewFile::Start NewFile::Create(const std::string& path) {
  static const bool s_signalIgnored = (IgnoreFileSizeSignal(), true);
  (void)s_signalIgnored;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (file < 0) return {nullptr, errno == EEXIST ? DWORD{ERROR_FILE_EXISTS} : ErrorFromErrno(errno)};
  return {std::unique_ptr<NewFile>(new NewFile(file)), ERROR_SUCCESS};
}

NewFile::~NewFile() {
  if (file_ >= 0) close(file_);
}

WriteOutcome NewFile::Write(std::span<const uint8_t> bytes) {
  if (failure_ != ERROR_SUCCESS) return {0, failure_};
  assert(file_ >= 0 && "no writes after the close");
  const WriteOutcome outcome = WriteAll(file_, bytes);
  failure_ = outcome.error;
  return outcome;
}

DWORD NewFile::Flush() { return FlushFile(file_) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno); }

DWORD NewFile::Close() {
  assert(file_ >= 0 && "a file is closed once");
  // The descriptor is gone whatever close answers; EINTR says nothing
  // about the data.
  if (close(std::exchange(file_, -1)) != 0 && errno != EINTR) return ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

HANDLE AddFileHandle(std::unique_ptr<ReplacementFile> file) {
  return Files().Add(FileOfHandle{std::move(file), nullptr, nullptr});
}

HANDLE AddFileHandle(std::unique_ptr<NewFile> file) {
  return Files().Add(FileOfHandle{nullptr, std::move(file), nullptr});
}

HANDLE AddFileHandle(std::unique_ptr<ReadingFile> file) {
  return Files().Add(FileOfHandle{nullptr, nullptr, std::move(file)});
}

ReplacementFile* FileFromHandle(HANDLE handle) {
  FileOfHandle* file = Files().Find(handle);
  return file ? file->writing.get() : nullptr;
}

NewFile* NewFileFromHandle(HANDLE handle) {
  FileOfHandle* file = Files().Find(handle);
  return file ? file->created.get() : nullptr;
}

ReadingFile* ReadingFileFromHandle(HANDLE handle) {
  FileOfHandle* file = Files().Find(handle);
  return file ? file->reading.get() : nullptr;
}

bool IsFileHandle(HANDLE handle) { return Files().Find(handle) != nullptr; }

std::optional<FileOfHandle> TakeFileHandle(HANDLE handle) { return Files().Take(handle); }

}  // namespace kernel
