// The file functions of the platform, for the one form the program uses: a
// file created (or replaced) for writing, written front to back, closed,
// or given up. The new bytes go to a temporary file beside the target,
// which takes the target's place at CloseHandle when every write went
// (kernel/files.h); where the folder takes no new file they go to the
// target itself, which gets its old bytes back when a write failed.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/codepage.h"
#include "kernel/fail.h"
#include "kernel/files.h"

namespace {

using kernel::Fail;
using kernel::FailHandle;

constexpr DWORD kLastDisposition = 5;  // TRUNCATE_EXISTING, the last the platform knows

}  // namespace

// Only GENERIC_WRITE with CREATE_ALWAYS, unshared, with no template and no
// attribute but FILE_ATTRIBUTE_NORMAL. As on the platform, replacing an
// existing file answers ERROR_ALREADY_EXISTS as the last error. Unlike it,
// an old file keeps its bytes until the close; the security attributes are
// ignored and the handle is never inherited. The name is UTF-8 on disk.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  (void)security;
  if (fileName == nullptr || disposition < CREATE_NEW || disposition > kLastDisposition)
    return FailHandle(ERROR_INVALID_PARAMETER);
  if (access != GENERIC_WRITE || disposition != CREATE_ALWAYS) return FailHandle(ERROR_NOT_SUPPORTED);
  if (shareMode != 0 || templateFile != nullptr) return FailHandle(ERROR_NOT_SUPPORTED);
  if (flags != 0 && flags != FILE_ATTRIBUTE_NORMAL) return FailHandle(ERROR_NOT_SUPPORTED);

  const std::u16string_view name(fileName);
  if (name.empty()) return FailHandle(ERROR_PATH_NOT_FOUND);
  bool loneSurrogate = false;
  const std::string path = kernel::ConvertToUtf8(name, &loneSurrogate);
  if (loneSurrogate) return FailHandle(ERROR_INVALID_NAME);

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
  if (replacement == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (bytesWritten == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *bytesWritten = 0;
  if (overlapped != nullptr) return Fail(ERROR_NOT_SUPPORTED);
  if (buffer == nullptr && bytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);

  const kernel::WriteOutcome outcome =
      replacement->Write({static_cast<const uint8_t*>(buffer), static_cast<size_t>(bytesToWrite)});
  *bytesWritten = static_cast<DWORD>(outcome.written);
  if (outcome.error != ERROR_SUCCESS) return Fail(outcome.error);
  return TRUE;
}

// Marks the new file to be deleted when its handle closes, or no longer.
// The platform deletes the file itself; here the new bytes are what goes:
// the target keeps its old bytes, as after a failed write. Only
// FileDispositionInfo.
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
  kernel::ReplacementFile* replacement = kernel::FileFromHandle(file);
  if (replacement == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (infoClass != FileDispositionInfo) return Fail(ERROR_NOT_SUPPORTED);
  if (info == nullptr || size < sizeof(FILE_DISPOSITION_INFO)) return Fail(ERROR_INVALID_PARAMETER);
  replacement->SetDropped(static_cast<const FILE_DISPOSITION_INFO*>(info)->DeleteFile != 0);
  return TRUE;
}

// The handle is gone in every case. TRUE once the file is in place of its
// target, or once its new bytes are dropped as asked; after a failed write,
// or when the flush or the rename fails, the temporary file is removed,
// the target stays as it was, and the answer is FALSE with the first error.
BOOL CloseHandle(HANDLE object) {
  std::unique_ptr<kernel::ReplacementFile> file = kernel::TakeFileHandle(object);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (const DWORD error = file->Commit(); error != ERROR_SUCCESS) return Fail(error);
  return TRUE;
}
