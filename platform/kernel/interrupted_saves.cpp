// The recovery at the start: the backup of a target written in place, the
// temporary files of saves by rename, and the records' own half-written
// ".partial" files, which were never in force.
#include "kernel/interrupted_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/paths.h"
#include "kernel/process_lock.h"
#include "kernel/save_records.h"

namespace kernel {
namespace {

constexpr int kAsideAttempts = 100;  // ".1" .. ".99" after a name already taken

// "20261230T175400Z": the time a damaged record was found, in UTC.
std::string UtcStamp() {
  const time_t now = time(nullptr);
  struct tm parts = {};
  char text[32] = "unknown-time";
  if (gmtime_r(&now, &parts)) strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// Renames `from` to `to` unless `to` exists, whatever the file system
// (link and unlink where it has no RENAME_NOREPLACE); a link is moved
// itself.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  return unlink(from.c_str()) == 0 ? 0 : errno;
}

// Moves a record aside beside itself, under "<name>.<why>-<UTC time>"
// (".1", ".2" after it when that is taken): kept for whoever wants its
// bytes, never read again, never over an earlier one.
std::optional<std::string> MoveAside(const std::string& folder, const std::string& path, const char* why) {
  const std::string stem = path + "." + why + "-" + UtcStamp();
  for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
    const std::string aside = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
    const int error = RenameWithoutReplacing(path, aside);
    if (error == EEXIST) continue;
    if (error != 0) return std::nullopt;
    FlushFolder(folder);
    return aside;
  }
  return std::nullopt;
}

void TellMovedAside(std::FILE* lines, const std::string& folder, const std::string& path, const char* what,
                    const char* why) {
  if (const std::optional<std::string> aside = MoveAside(folder, path, why))
    std::fprintf(lines, "tarnel: %s %s; it is kept as %s\n", path.c_str(), what, aside->c_str());
  else
    std::fprintf(lines, "tarnel: %s %s and cannot be moved aside (%s)\n", path.c_str(), what,
                 std::strerror(errno));
}

// The old bytes written over the target, which must be a regular file
// (a link is not followed: the record names the file the links led to).
int PutOldBytesBack(const BackupRecord& record) {
  const int file = open(record.target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return errno;
  struct stat status = {};
  int error = fstat(file, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
  for (size_t done = 0; error == 0 && done < record.oldBytes.size();) {
    const ssize_t n =
        pwrite(file, record.oldBytes.data() + done, record.oldBytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    done += n > 0 ? static_cast<size_t>(n) : 0;
  }
  if (error == 0 && ftruncate(file, static_cast<off_t>(record.oldBytes.size())) != 0) error = errno;
  if (error == 0 && fsync(file) != 0) error = errno;
  close(file);
  return error;
}

void RecoverBackup(const std::string& folder, std::FILE* lines) {
  const std::string path = folder + "/" + kBackupRecordName;
  const RecordFile file = ReadRecordFile(path, kMaxBackupRecordBytes);
  if (file.error == ENOENT) return;
  const std::optional<BackupRecord> record = file.error == 0 ? DecodeBackupRecord(file.bytes) : std::nullopt;
  if (!record) {
    TellMovedAside(lines, folder, path, "is no whole copy of a file a save was writing", "damaged");
    return;
  }
  if (const int error = PutOldBytesBack(*record); error != 0) {
    std::fprintf(lines, "tarnel: a save of %s did not finish, and its old content cannot be put back (%s)\n",
                 record->target.c_str(), std::strerror(error));
    TellMovedAside(lines, folder, path, "holds its old content", "unrestored");
    return;
  }
  std::fprintf(
      lines, "tarnel: a save of %s did not finish: its old content is back, and the round is still unsaved\n",
      record->target.c_str());
  RemoveBackup();
}

// Each recorded file that is still a regular file of the user's goes;
// nothing else does, however it is named.
void RemoveRecordedTemporaries(const std::string& folder, std::FILE* lines) {
  const std::string path = folder + "/" + kTemporaryRecordName;
  const RecordFile file = ReadRecordFile(path, kMaxTemporaryRecordBytes);
  if (file.error == ENOENT) return;
  const std::optional<std::vector<std::string>> temporaries =
      file.error == 0 ? DecodeTemporaryRecord(file.bytes) : std::nullopt;
  if (!temporaries) {
    TellMovedAside(lines, folder, path, "is no whole record of a save's temporary files", "damaged");
    return;
  }
  for (const std::string& temporary : *temporaries) {
    struct stat status = {};
    if (lstat(temporary.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())
      continue;
    if (unlink(temporary.c_str()) == 0)
      std::fprintf(lines, "tarnel: removed %s, which a save that did not finish left\n", temporary.c_str());
  }
  unlink(path.c_str());
}

// Whether `name` has the shape of a temporary file of the platform's:
// ".<name>.XXXXXX", six letters or digits at the end.
bool IsTemporaryName(std::string_view name) {
  constexpr size_t kLetters = 6;
  if (name.size() < 2 + 1 + kLetters || name[0] != '.' || name[name.size() - kLetters - 1] != '.') return false;
  for (char c : name.substr(name.size() - kLetters))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The temporary files of the state folder's own files (the program's state,
// written there by replacement) that a kill left: the folder is private to
// the user and holds only the program's files, so they go by their shape,
// silently, as the records' own unfinished files do.
void RemoveOwnTemporaries(const std::string& folder) {
  DIR* entries = opendir(folder.c_str());
  if (!entries) return;
  const int descriptor = dirfd(entries);
  while (const dirent* entry = readdir(entries)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat status = {};
    if (fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == geteuid())
      unlinkat(descriptor, entry->d_name, 0);
  }
  closedir(entries);
}

}  // namespace

void RecoverInterruptedSaves(std::FILE* lines) {
  const std::string folder = StateFolder();
  if (folder.empty()) return SetSaveRecords(SaveRecords::kNoFolder, {}, ENOENT);
  if (const int error = MakePrivateFolders(folder); error != 0)
    return SetSaveRecords(SaveRecords::kNoFolder, folder, error);
  const int error = HoldProcessLock(folder + "/lock");
  if (error == EWOULDBLOCK) return SetSaveRecords(SaveRecords::kOtherOwner, {}, 0);
  if (error != 0) return SetSaveRecords(SaveRecords::kNoFolder, folder, error);

  SetSaveRecords(SaveRecords::kKept, folder, 0);
  RecoverBackup(folder, lines);
  RemoveRecordedTemporaries(folder, lines);
  RemoveOwnTemporaries(folder);
  unlink((folder + "/" + kBackupRecordName + kPartialSuffix).c_str());
  unlink((folder + "/" + kTemporaryRecordName + kPartialSuffix).c_str());
}

}  // namespace kernel
