// The file functions of the platform, for the forms the program uses: a
// file created (or replaced) for writing, written front to back, closed,
// or given up; an existing regular file opened for reading, read front to
// back and closed; names removed, moved and folders made. The new bytes go
// to a temporary file beside the target, which takes the target's place at
// CloseHandle when every write went (kernel/files.h); where the folder
// takes no new file they go to the target itself, which gets its old bytes
// back when a write failed. A handle of either kind is refused by the calls
// of the other with ERROR_ACCESS_DENIED, as the platform refuses a handle
// opened without the access a call needs.
#include <windows.h>

#include <tarnel_ext.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/codepage.h"
#include "kernel/errors.h"
#include "kernel/fail.h"
#include "kernel/files.h"
#include "kernel/folder_entries.h"
#include "kernel/paths.h"
#include "kernel/process_lock.h"
#include "kernel/read_file.h"

namespace {

using kernel::Fail;
using kernel::FailHandle;

constexpr DWORD kLastDisposition = 5;  // TRUNCATE_EXISTING, the last the platform knows
constexpr DWORD kReadingFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The UTF-8 name on disk of a name the program gave, or why there is none:
// an empty name is no path, one with a lone surrogate no name a folder holds.
DWORD DiskPath(LPCWSTR name, std::string* path) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  if (name[0] == 0) return ERROR_PATH_NOT_FOUND;
  std::optional<std::string> utf8 = kernel::PathToUtf8(name);
  if (!utf8) return ERROR_INVALID_NAME;
  *path = std::move(*utf8);
  return ERROR_SUCCESS;
}

// The error for a handle that is no file of the kind a call needs.
DWORD WrongFileHandleError(HANDLE file) {
  return kernel::IsFileHandle(file) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

// CreateFileW's reading form: GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING.
// The open never waits, whatever is at the name, and only a regular file is
// opened: a folder, a FIFO or a device is ERROR_ACCESS_DENIED, as a folder
// is on the platform. FILE_FLAG_OPEN_REPARSE_POINT refuses a symbolic link
// at the last part of the name with ERROR_CANT_ACCESS_FILE, where the
// platform would open the link itself.
HANDLE OpenForReading(LPCWSTR fileName, DWORD shareMode, DWORD flags, HANDLE templateFile) {
  if (shareMode != FILE_SHARE_READ || templateFile != nullptr || (flags & ~kReadingFlags) != 0)
    return FailHandle(ERROR_NOT_SUPPORTED);
  std::string path;
  if (const DWORD error = DiskPath(fileName, &path); error != ERROR_SUCCESS) return FailHandle(error);
  const kernel::FinalLink finalLink =
      (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0 ? kernel::FinalLink::kRefuse : kernel::FinalLink::kFollow;
  kernel::ReadingStart start = kernel::ReadingFile::Open(path, finalLink);
  if (!start.file) return FailHandle(start.error);
  HANDLE handle = kernel::AddFileHandle(std::move(start.file));
  if (!handle) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace

// Only GENERIC_WRITE with CREATE_ALWAYS or CREATE_NEW, unshared, with no
// template and no attribute but FILE_ATTRIBUTE_NORMAL, and the reading form
// above. As on the platform, replacing an existing file answers
// ERROR_ALREADY_EXISTS as the last error, and CREATE_NEW fails with
// ERROR_FILE_EXISTS where any name is (a link is never followed). Unlike
// it, an old file keeps its bytes until the close; the security attributes
// are ignored and the handle is never inherited. The name is UTF-8 on disk.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  (void)security;
  if (fileName == nullptr || disposition < CREATE_NEW || disposition > kLastDisposition)
    return FailHandle(ERROR_INVALID_PARAMETER);
  if (access == GENERIC_READ && disposition == OPEN_EXISTING)
    return OpenForReading(fileName, shareMode, flags, templateFile);
  if (access != GENERIC_WRITE || (disposition != CREATE_ALWAYS && disposition != CREATE_NEW))
    return FailHandle(ERROR_NOT_SUPPORTED);
  if (shareMode != 0 || templateFile != nullptr) return FailHandle(ERROR_NOT_SUPPORTED);
  if (flags != 0 && flags != FILE_ATTRIBUTE_NORMAL) return FailHandle(ERROR_NOT_SUPPORTED);

  const std::u16string_view name(fileName);
  if (name.empty()) return FailHandle(ERROR_PATH_NOT_FOUND);
  bool loneSurrogate = false;
  const std::string path = kernel::ConvertToUtf8(name, &loneSurrogate);
  if (loneSurrogate) return FailHandle(ERROR_INVALID_NAME);

  if (disposition == CREATE_NEW) {
    kernel::NewFile::Start created = kernel::NewFile::Create(path);
    if (!created.file) return FailHandle(created.error);
    HANDLE handle = kernel::AddFileHandle(std::move(created.file));
    if (!handle) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(ERROR_SUCCESS);
    return handle;
  }

  kernel::ReplacementStart start = kernel::ReplacementFile::Begin(path);
  if (!start.file) return FailHandle(start.error);
  // With every file handle open the new file goes again, and so does its
  // temporary file.
  HANDLE handle = kernel::AddFileHandle(std::move(start.file));
  if (!handle) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(start.replacing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Writes all the bytes after those written before, or says why not: FALSE
// with the bytes that did go in `bytesWritten`. A failed write fails every
// later one and keeps the file from its place. `bytesWritten` is required
// (the platform lets it be null only for overlapped writes, which are not
// done here).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
  kernel::ReplacementFile* replacement = kernel::FileFromHandle(file);
  kernel::NewFile* created = kernel::NewFileFromHandle(file);
  if (replacement == nullptr && created == nullptr) return Fail(WrongFileHandleError(file));
  if (bytesWritten == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *bytesWritten = 0;
  if (overlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
  if (buffer == nullptr && bytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);

  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(buffer),
                                       static_cast<size_t>(bytesToWrite));
  const kernel::WriteOutcome outcome = replacement ? replacement->Write(bytes) : created->Write(bytes);
  *bytesWritten = static_cast<DWORD>(outcome.written);
  if (outcome.error != ERROR_SUCCESS) return Fail(outcome.error);
  return TRUE;
}

// Puts what was written to a new file (CREATE_NEW) on the disk. A file
// being replaced is flushed when it is put in place, at its close; here it
// is ERROR_NOT_SUPPORTED.
BOOL FlushFileBuffers(HANDLE file) {
  kernel::NewFile* created = kernel::NewFileFromHandle(file);
  if (created == nullptr)
    return Fail(kernel::FileFromHandle(file) ? ERROR_NOT_SUPPORTED : WrongFileHandleError(file));
  if (const DWORD error = created->Flush(); error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

// Marks the new file to be deleted when its handle closes, or no longer.
// The platform deletes the file itself; here the new bytes are what goes:
// the target keeps its old bytes, as after a failed write. Only
// FileDispositionInfo.
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
  kernel::ReplacementFile* replacement = kernel::FileFromHandle(file);
  if (replacement == nullptr) return Fail(WrongFileHandleError(file));
  if (infoClass != FileDispositionInfo) return Fail(ERROR_NOT_SUPPORTED);
  if (info == nullptr || size < sizeof(FILE_DISPOSITION_INFO)) return Fail(ERROR_INVALID_PARAMETER);
  replacement->SetDropped(static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile != 0);
  return TRUE;
}

// Reads up to `bytesToRead` bytes from where the last read ended, fewer only
// at the end of the file (0 there). `bytesRead` is required, as overlapped
// reads, for which the platform lets it be null, are not done.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  kernel::ReadingFile* reading = kernel::ReadingFileFromHandle(file);
  if (reading == nullptr) return Fail(WrongFileHandleError(file));
  if (bytesRead == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *bytesRead = 0;
  if (overlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
  if (buffer == nullptr && bytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);

  const kernel::ReadOutcome outcome =
      reading->Read({static_cast<uint8_t*>(buffer), static_cast<size_t>(bytesToRead)});
  *bytesRead = static_cast<DWORD>(outcome.read);
  if (outcome.error != ERROR_SUCCESS) return Fail(outcome.error);
  return TRUE;
}

// The size the file being read has now, its high half in `fileSizeHigh`.
// Unlike the platform, which answers the low half alone, a size of 4 GiB or
// more with no `fileSizeHigh` fails (ERROR_FILE_TOO_LARGE), never smaller.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  const kernel::ReadingFile* reading = kernel::ReadingFileFromHandle(file);
  if (reading == nullptr) return Fail(WrongFileHandleError(file), INVALID_FILE_SIZE);
  const kernel::SizeOutcome outcome = reading->Size();
  if (outcome.error != ERROR_SUCCESS) return Fail(outcome.error, INVALID_FILE_SIZE);
  const DWORD high = static_cast<DWORD>(outcome.size >> 32);
  if (fileSizeHigh != nullptr)
    *fileSizeHigh = high;
  else if (high != 0)
    return Fail(ERROR_FILE_TOO_LARGE, INVALID_FILE_SIZE);
  const DWORD low = static_cast<DWORD>(outcome.size);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

// The handle is gone in every case; a file being read just closes, and a new
// file closes and stays. One being replaced is put in place of its target,
// or dropped as asked; on any failure the target stays as it was and the
// answer is FALSE with the first error.
BOOL CloseHandle(HANDLE object) {
  std::optional<kernel::FileOfHandle> file = kernel::TakeFileHandle(object);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (file->created != nullptr) {
    if (const DWORD error = file->created->Close(); error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
  }
  if (file->writing == nullptr) return TRUE;
  if (const DWORD error = file->writing->Commit(); error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

// Removes the name of a file, a symbolic link itself, or fails as the
// platform does. Unlike it, a read-only file goes like any other: what
// counts is the folder's permission.
BOOL DeleteFileW(LPCWSTR fileName) {
  std::string path;
  if (const DWORD error = DiskPath(fileName, &path); error != ERROR_SUCCESS) return Fail(error);
  if (const DWORD error = kernel::RemoveFile(path); error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

// Renames a file or folder, a symbolic link itself; MOVEFILE_WRITE_THROUGH
// flushes both folders before the answer. No other flag is done (copies,
// moves at the next start): a move to another file system fails.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & ~kMoveFlags) != 0) return Fail(ERROR_NOT_SUPPORTED);
  std::string from;
  std::string to;
  if (const DWORD error = DiskPath(existingName, &from); error != ERROR_SUCCESS) return Fail(error);
  if (const DWORD error = DiskPath(newName, &to); error != ERROR_SUCCESS) return Fail(error);
  const kernel::ExistingName existing =
      (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? kernel::ExistingName::kReplace : kernel::ExistingName::kKeep;
  if (const DWORD error = kernel::MoveName(from, to, existing, (flags & MOVEFILE_WRITE_THROUGH) != 0);
      error != ERROR_SUCCESS)
    return Fail(error);
  return TRUE;
}

// Makes a folder, or fails as the platform does. Unlike it, whose folder
// takes its parent's permissions, the new folder is the user's alone (0700,
// whatever the umask); the security attributes are ignored.
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security) {
  (void)security;
  std::string path;
  if (const DWORD error = DiskPath(pathName, &path); error != ERROR_SUCCESS) return Fail(error);
  if (const DWORD error = kernel::MakeFolder(path); error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}

// The platform's own call (tarnel_ext.h): the process lock of
// kernel/process_lock.h, with ERROR_LOCK_VIOLATION when another process
// holds it.
BOOL HoldProcessLockW(LPCWSTR path) {
  std::string lockPath;
  if (const DWORD error = DiskPath(path, &lockPath); error != ERROR_SUCCESS) return Fail(error);
  const int error = kernel::HoldProcessLock(lockPath);
  if (error == 0) return TRUE;
  return Fail(error == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : kernel::ErrorFromErrno(error));
}
