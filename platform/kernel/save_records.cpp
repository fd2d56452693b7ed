// The save records: their format, and their durable writing in the state
// folder. Paths are UTF-8; the state folder is absolute.
#include "kernel/save_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kernel {
namespace {

constexpr char kBackupMagic[] = "TARNELB\n";
constexpr char kTemporaryMagic[] = "TARNELT\n";
constexpr size_t kMagicBytes = 8;
constexpr uint32_t kRecordVersion = 1;

// The table of the reflected IEEE polynomial, one entry per byte value.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutPath(std::string& out, const std::string& path) {
  PutU32(out, static_cast<uint32_t>(path.size()));
  out += path;
}

std::string Sealed(std::string out) {
  PutU32(out, Crc32(out));
  return out;
}

// Reads the fields of a record front to back, each against the end.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<uint32_t> U32() {
    if (bytes_.size() - at_ < 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    at_ += 4;
    return value;
  }
  std::optional<std::string_view> Bytes(size_t count) {
    if (bytes_.size() - at_ < count) return std::nullopt;
    std::string_view part = bytes_.substr(at_, count);
    at_ += count;
    return part;
  }
  // An absolute path of no zero byte within the limit.
  std::optional<std::string> Path() {
    const std::optional<uint32_t> length = U32();
    if (!length || *length == 0 || *length > kMaxRecordedPathBytes - 1) return std::nullopt;
    const std::optional<std::string_view> path = Bytes(*length);
    if (!path || path->front() != '/' || path->find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(*path);
  }
  // The magic, the version, and the checksum over the rest at the very end.
  bool Opens(const char* magic) {
    if (bytes_.size() < kMagicBytes + 4 + 4) return false;
    const std::string_view sealed = bytes_.substr(0, bytes_.size() - 4);
    RecordReader tail(bytes_.substr(bytes_.size() - 4));
    if (tail.U32() != Crc32(sealed)) return false;
    bytes_ = sealed;
    return Bytes(kMagicBytes) == std::string_view(magic, kMagicBytes) && U32() == kRecordVersion;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// Writes all of `bytes` at the descriptor's position.
int WriteAll(int file, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The record written whole beside its name, flushed, renamed over it and
// the folder flushed: it is then in force, and lasts through a power cut.
int WriteRecordDurably(const std::string& folder, const char* name, std::string_view bytes) {
  const std::string path = folder + "/" + name;
  const std::string partial = path + kPartialSuffix;
  const int file =
      open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) return errno;
  struct stat status = {};
  int error = fstat(file, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
  if (error == 0) error = WriteAll(file, bytes);
  if (error == 0 && fsync(file) != 0) error = errno;
  if (close(file) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && rename(partial.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(partial.c_str());
    return error;
  }
  return FlushFolder(folder);
}

SaveRecords g_state = SaveRecords::kNotStarted;  // what the start found out
std::string g_folder;                            // the state folder, when records are kept
int g_folderError = 0;                           // why there is no state folder
struct stat g_folderStatus = {};                 // the state folder's device and inode, when records are kept
std::vector<std::string> g_temporaries;          // the temporary files in the record
bool g_toldTemporary = false;                    // the line on an unwritable record went
bool g_toldBackup = false;                       // the line on a backup not made went

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string EncodeBackupRecord(const BackupRecord& record) {
  std::string out(kBackupMagic, kMagicBytes);
  PutU32(out, kRecordVersion);
  PutPath(out, record.target);
  PutU32(out, static_cast<uint32_t>(record.oldBytes.size()));
  out += record.oldBytes;
  return Sealed(std::move(out));
}

std::optional<BackupRecord> DecodeBackupRecord(std::string_view bytes) {
  RecordReader reader(bytes);
  if (!reader.Opens(kBackupMagic)) return std::nullopt;
  BackupRecord record;
  std::optional<std::string> target = reader.Path();
  const std::optional<uint32_t> length = reader.U32();
  if (!target || !length || *length > kMaxBackupBytes) return std::nullopt;
  const std::optional<std::string_view> old = reader.Bytes(*length);
  if (!old || !reader.AtEnd()) return std::nullopt;
  record.target = std::move(*target);
  record.oldBytes = std::string(*old);
  return record;
}

std::string EncodeTemporaryRecord(const std::vector<std::string>& paths) {
  std::string out(kTemporaryMagic, kMagicBytes);
  PutU32(out, kRecordVersion);
  PutU32(out, static_cast<uint32_t>(paths.size()));
  for (const std::string& path : paths) PutPath(out, path);
  return Sealed(std::move(out));
}

std::optional<std::vector<std::string>> DecodeTemporaryRecord(std::string_view bytes) {
  RecordReader reader(bytes);
  if (!reader.Opens(kTemporaryMagic)) return std::nullopt;
  const std::optional<uint32_t> count = reader.U32();
  if (!count || *count == 0 || *count > kMaxRecordedTemporaries) return std::nullopt;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < *count; ++i) {
    std::optional<std::string> path = reader.Path();
    if (!path) return std::nullopt;
    paths.push_back(std::move(*path));
  }
  if (!reader.AtEnd()) return std::nullopt;
  return paths;
}

void SetSaveRecords(SaveRecords state, std::string stateFolder, int error) {
  g_state = state;
  g_folder = std::move(stateFolder);
  g_folderError = error;
  // The folder is taken as it is now, once, so that telling a file of its
  // own from a user's costs a save one fstat of its folder.
  g_folderStatus = {};
  if (g_state == SaveRecords::kKept && stat(g_folder.c_str(), &g_folderStatus) != 0) g_folderStatus = {};
  g_temporaries.clear();
  g_toldTemporary = false;
  g_toldBackup = false;
}

SaveRecords SaveRecordsState() { return g_state; }

bool IsRecordsFolder(int folder) {
  struct stat given = {};
  return g_state == SaveRecords::kKept && g_folderStatus.st_ino != 0 && fstat(folder, &given) == 0 &&
         g_folderStatus.st_dev == given.st_dev && g_folderStatus.st_ino == given.st_ino;
}

bool RecordTemporaryFile(const std::string& path) {
  if (g_state != SaveRecords::kKept) return true;
  int error = E2BIG;
  if (g_temporaries.size() < kMaxRecordedTemporaries && path.size() < kMaxRecordedPathBytes) {
    g_temporaries.push_back(path);
    error = WriteRecordDurably(g_folder, kTemporaryRecordName, EncodeTemporaryRecord(g_temporaries));
    if (error != 0) g_temporaries.pop_back();
  }
  if (error == 0) return true;
  if (!std::exchange(g_toldTemporary, true))
    std::fprintf(stderr,
                 "tarnel: cannot record a save's temporary file in %s (%s): a crash could leave it behind\n",
                 g_folder.c_str(), std::strerror(error));
  return false;
}

void ForgetTemporaryFile(const std::string& path) {
  const auto found = std::find(g_temporaries.begin(), g_temporaries.end(), path);
  if (g_state != SaveRecords::kKept || found == g_temporaries.end()) return;
  g_temporaries.erase(found);
  if (g_temporaries.empty()) {
    unlink((g_folder + "/" + kTemporaryRecordName).c_str());
    return;
  }
  // A rewrite that fails leaves paths that are gone, which a start passes over.
  (void)WriteRecordDurably(g_folder, kTemporaryRecordName, EncodeTemporaryRecord(g_temporaries));
}

bool RecordBackup(const std::string& target, std::string_view oldBytes) {
  if (g_state == SaveRecords::kNotStarted || g_state == SaveRecords::kOtherOwner) return false;
  int error = g_folderError;
  const char* where = g_folder.empty() ? "the state folder" : g_folder.c_str();
  if (g_state == SaveRecords::kKept) {
    error = target.size() < kMaxRecordedPathBytes && oldBytes.size() <= kMaxBackupBytes
                ? WriteRecordDurably(g_folder, kBackupRecordName,
                                     EncodeBackupRecord({target, std::string(oldBytes)}))
                : E2BIG;
    if (error == 0) return true;
  }
  if (!std::exchange(g_toldBackup, true))
    std::fprintf(stderr,
                 "tarnel: cannot keep a copy of %s in %s (%s): a crash while it is saved could damage it\n",
                 target.c_str(), where, std::strerror(error));
  return false;
}

int RemoveBackup() {
  if (unlink((g_folder + "/" + kBackupRecordName).c_str()) != 0 && errno != ENOENT) return errno;
  return FlushFolder(g_folder);
}

RecordFile ReadRecordFile(const std::string& path, size_t limit) {
  RecordFile record;
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) {
    record.error = errno;
    return record;
  }
  struct stat status = {};
  if (fstat(file, &status) != 0)
    record.error = errno;
  else if (!S_ISREG(status.st_mode))
    record.error = EINVAL;
  else if (static_cast<uint64_t>(status.st_size) > limit)
    record.error = EFBIG;
  char chunk[65536];
  while (record.error == 0) {
    const ssize_t n = read(file, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) record.error = errno;
    if (n <= 0) break;
    // A file that grows while it is read is no record either.
    if (record.bytes.size() + static_cast<size_t>(n) > limit) record.error = EFBIG;
    record.bytes.append(chunk, static_cast<size_t>(n));
  }
  close(file);
  if (record.error != 0) record.bytes.clear();
  return record;
}

int MakePrivateFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat status = {};
  if (stat(folder.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

int FlushFolder(const std::string& folder) {
  const int file = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file < 0) return errno;
  const int error = fsync(file) != 0 && errno != EINVAL ? errno : 0;
  close(file);
  return error;
}

}  // namespace kernel
