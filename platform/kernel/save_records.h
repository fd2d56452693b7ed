// Records of the saves in progress, kept in the program's state folder so
// that a start after a kill, a crash or a power cut can finish what a save
// left half done: the old bytes of a target written in place (save-backup)
// and the paths of the temporary files made beside targets
// (save-temporary). Only the running copy that holds the state folder's
// lock keeps them, once it has recovered what an earlier run left
// (kernel/interrupted_saves.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

// The file names in the state folder. A record is written whole to its
// name with ".partial" appended, flushed, renamed over its name and the
// folder flushed, so that a record is either whole or absent; a ".partial"
// left behind was never in force.
inline constexpr char kBackupRecordName[] = "save-backup";
inline constexpr char kTemporaryRecordName[] = "save-temporary";
inline constexpr char kPartialSuffix[] = ".partial";

// Both records, in the program's own format (integers little-endian):
//   magic     8 bytes: "TARNELB\n" (backup) or "TARNELT\n" (temporary files)
//   version   u32 = 1
//   backup:   path length u32 (1..kMaxRecordedPathBytes), the target's path
//             (UTF-8, absolute, links followed, no zero byte), old length
//             u32 (0..kMaxBackupBytes), the target's old bytes
//   temporary: count u32 (1..kMaxRecordedTemporaries), then for each file
//             its path length u32 and path, as above
//   checksum  u32: CRC-32 (IEEE, as zlib's crc32) of every byte before it
// The readers are strict: exact length, every field in range, nothing
// after the checksum; any record they accept encodes to the same bytes.
inline constexpr size_t kMaxRecordedPathBytes = 4096;        // PATH_MAX, its zero included
inline constexpr size_t kMaxBackupBytes = size_t{64} << 20;  // ReplacementFile::kMaxKeptBytes
inline constexpr size_t kMaxRecordedTemporaries = 64;
// The largest record of either kind: a bigger file is no record of ours.
inline constexpr size_t kMaxBackupRecordBytes = 8 + 4 + 4 + kMaxRecordedPathBytes + 4 + kMaxBackupBytes + 4;
inline constexpr size_t kMaxTemporaryRecordBytes =
    8 + 4 + 4 + kMaxRecordedTemporaries * (4 + kMaxRecordedPathBytes) + 4;

struct BackupRecord {
  std::string target;    // the file written in place
  std::string oldBytes;  // its bytes before the save
};

std::string EncodeBackupRecord(const BackupRecord& record);
std::optional<BackupRecord> DecodeBackupRecord(std::string_view bytes);
std::string EncodeTemporaryRecord(const std::vector<std::string>& paths);
std::optional<std::vector<std::string>> DecodeTemporaryRecord(std::string_view bytes);

uint32_t Crc32(std::string_view bytes);

// Whether this process keeps the records, as its start found out.
enum class SaveRecords {
  kNotStarted,  // the start's recovery never ran (tests, tools): none, silently
  kKept,        // this copy holds the lock and recovered: records kept
  kOtherOwner,  // another copy holds the lock: none, silently
  kNoFolder,    // the state folder is unknown or cannot be made: none, told at an in-place save
};
// Set by the start (again in tests): the lines told once are told again.
void SetSaveRecords(SaveRecords state, std::string stateFolder, int error);
SaveRecords SaveRecordsState();

// Whether the open folder `folder` is the state folder the records are
// kept in. A file written there (the program's own state) needs no record
// of its temporary file: the start clears that private folder of every
// temporary file itself.
bool IsRecordsFolder(int folder);

// Adds `path` (absolute) to the temporary files' record, written durably,
// before the file is made. False, with one line on standard error the
// first time in the run, when the record cannot be written: the file then
// goes unrecorded. Does nothing (true) unless records are kept.
bool RecordTemporaryFile(const std::string& path);
// Takes `path` out of the record once the file is renamed or removed; the
// record goes with its last path. The removal need not last through a
// power cut: a recorded path that is gone is passed over.
void ForgetTemporaryFile(const std::string& path);

// Copies the old bytes of `target` (absolute) durably into the state
// folder before the target is written in place. False when they are not
// kept: records not kept (silently, but for a state folder that cannot be
// made) or the copy cannot be written (one line on standard error the
// first time in the run); the save then goes on without.
bool RecordBackup(const std::string& target, std::string_view oldBytes);
// Removes the copy and flushes the folder, so that no later start puts the
// old bytes back; the errno when that fails.
int RemoveBackup();

// Reads a record file: O_NOFOLLOW and O_NONBLOCK, a regular file of at
// most `limit` bytes. ENOENT when there is none; another errno (ELOOP for
// a link, EINVAL for anything but a regular file, EFBIG for one too big)
// when it is no readable record.
struct RecordFile {
  std::string bytes;
  int error = 0;
};
RecordFile ReadRecordFile(const std::string& path, size_t limit);

// Makes each missing part of `folder` with mode 0700; the errno on failure.
int MakePrivateFolders(const std::string& folder);

// Flushes a folder's entries; 0 also where the file system cannot (EINVAL).
int FlushFolder(const std::string& folder);

}  // namespace kernel
