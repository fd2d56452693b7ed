// Removing, moving and making names in folders, on the names as given: a
// link at the last part of a name is the entry removed or moved, and is
// never followed.
#include "kernel/folder_entries.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/errors.h"

namespace kernel {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPermissionBits = 0777;

// The folder a path's last part is in: "." for a bare name, "/" for a name
// in the root. Slashes at the end belong to the last part.
std::string FolderOf(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The error of a failed call on the name `path` itself, where ENOENT may
// mean the name or its folder.
DWORD ErrorOfName(int error, const std::string& path) {
  return error == ENOENT ? MissingNameError(path) : ErrorFromErrno(error);
}

// A failed move: ENOENT is a missing `from`, or a missing folder of either
// name.
DWORD ErrorOfMove(int error, const std::string& from) {
  if (error != ENOENT) return ErrorFromErrno(error);
  struct stat status;
  if (lstat(from.c_str(), &status) != 0 && errno == ENOENT) return MissingNameError(from);
  return ERROR_PATH_NOT_FOUND;  // the folder of `to`
}

// fsync of a folder, which makes the entries changed in it last. A file
// system that cannot flush a folder (EINVAL) has nothing to flush.
// FIXME: a folder we may write to but not read cannot be opened to flush.
DWORD FlushFolder(const std::string& folder) {
  const int file = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file < 0) return errno == EACCES ? ERROR_SUCCESS : ErrorFromErrno(errno);
  DWORD error = ERROR_SUCCESS;
  if (fsync(file) != 0 && errno != EINVAL) error = ErrorFromErrno(errno);
  close(file);
  return error;
}

// The folder just made at `path` gets the owner's bits the umask took from
// it; a link put in its place meanwhile is not followed, and a folder that
// cannot be made private goes again.
DWORD MakePrivate(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return ErrorFromErrno(errno);
  if (!S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
  if ((status.st_mode & kPermissionBits) == kPrivateFolderMode) return ERROR_SUCCESS;
  const mode_t mode = (status.st_mode & ~kPermissionBits & 07777) | kPrivateFolderMode;  // set-group-ID stays
  if (fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return ERROR_SUCCESS;
  const int error = errno;
  rmdir(path.c_str());
  return ErrorFromErrno(error);
}

}  // namespace

DWORD MissingNameError(const std::string& path) {
  return IsFolder(FolderOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return ErrorOfName(errno, path);
  return ERROR_SUCCESS;
}

DWORD MoveName(const std::string& from, const std::string& to, ExistingName existing, bool flushFolders) {
  if (existing == ExistingName::kReplace) {
    if (rename(from.c_str(), to.c_str()) != 0) return ErrorOfMove(errno, from);
  } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return ErrorOfMove(errno, from);
    // A file system without RENAME_NOREPLACE: a second name, which linkat
    // never puts over an existing one (nor does it follow a link), then the
    // first name removed. A folder has no second name and is refused.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return ErrorOfMove(errno, from);
    if (unlink(from.c_str()) != 0) {
      const int error = errno;
      unlink(to.c_str());
      return ErrorFromErrno(error);
    }
  }
  if (!flushFolders) return ERROR_SUCCESS;
  const std::string toFolder = FolderOf(to);
  const std::string fromFolder = FolderOf(from);
  DWORD error = FlushFolder(toFolder);
  if (fromFolder != toFolder && error == ERROR_SUCCESS) error = FlushFolder(fromFolder);
  return error;
}

DWORD MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), kPrivateFolderMode) != 0) return ErrorFromErrno(errno);
  return MakePrivate(path);
}

DWORD MakeFolders(const std::string& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    // A doubled slash or one at the end adds no part.
    if (part.back() != '/') {
      if (mkdir(part.c_str(), kPrivateFolderMode) == 0) {
        if (const DWORD error = MakePrivate(part); error != ERROR_SUCCESS) return error;
      } else if (errno != EEXIST) {
        return ErrorFromErrno(errno);
      } else if (!IsFolder(part)) {
        return ERROR_PATH_NOT_FOUND;
      }
    }
    if (end == std::string::npos) return ERROR_SUCCESS;
  }
}

}  // namespace kernel
