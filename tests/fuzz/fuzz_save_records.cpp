// Fuzzes the readers of the save records. Besides the sanitizers' checks,
// a record either reader accepts must be canonical: encoded again, it
// gives the very bytes read, and its fields are in range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/save_records.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool InRange(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.size() < kernel::kMaxRecordedPathBytes &&
         path.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const std::optional<kernel::BackupRecord> backup = kernel::DecodeBackupRecord(bytes)) {
    Require(InRange(backup->target) && backup->oldBytes.size() <= kernel::kMaxBackupBytes);
    Require(kernel::EncodeBackupRecord(*backup) == bytes);
  }
  if (const std::optional<std::vector<std::string>> paths = kernel::DecodeTemporaryRecord(bytes)) {
    Require(!paths->empty() && paths->size() <= kernel::kMaxRecordedTemporaries);
    for (const std::string& path : *paths) Require(InRange(path));
    Require(kernel::EncodeTemporaryRecord(*paths) == bytes);
  }
  return 0;
}
