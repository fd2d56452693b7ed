// Between errno and the platform's error codes. The text of a code is the
// system's: strerror of the errno it stands for, in the language of the
// user's locale (LC_MESSAGES) and always as UTF-8.
#include "kernel/errors.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

#include "kernel/codepage.h"

namespace kernel {
namespace {

struct ErrnoError {
  int error;
  DWORD platformError;
};

// From errno to the platform's codes. ENOENT only ever concerns the path
// of a file being made, so it is the folder that is missing.
constexpr ErrnoError kErrnoErrors[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND},    {ENOTDIR, ERROR_PATH_NOT_FOUND},    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},      {EISDIR, ERROR_ACCESS_DENIED},      {ETXTBSY, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},      {ENOSPC, ERROR_DISK_FULL},          {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},     {ENAMETOOLONG, ERROR_INVALID_NAME}, {EIO, ERROR_WRITE_FAULT},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EEXIST, ERROR_ALREADY_EXISTS},
};

// From the platform's codes to the errno whose text tells the same.
constexpr ErrnoError kTextErrnos[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOENT, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},      {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},  {ENOMEM, ERROR_OUTOFMEMORY},
    {EROFS, ERROR_WRITE_PROTECT},       {EIO, ERROR_WRITE_FAULT},
    {ENOSPC, ERROR_HANDLE_DISK_FULL},   {ENOSPC, ERROR_DISK_FULL},
    {ENOTSUP, ERROR_NOT_SUPPORTED},     {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_INVALID_NAME}, {EFBIG, ERROR_FILE_TOO_LARGE},
    {EEXIST, ERROR_ALREADY_EXISTS},     {EIO, ERROR_READ_FAULT},
    {ELOOP, ERROR_CANT_ACCESS_FILE},    {EWOULDBLOCK, ERROR_LOCK_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
};

int ErrnoForText(DWORD error) {
  if ((error & kErrnoErrorFlag) != 0) return static_cast<int>(error & ~kErrnoErrorFlag);
  for (const ErrnoError& entry : kTextErrnos)
    if (entry.platformError == error) return entry.error;
  return 0;
}

// The user's messages with UTF-8 characters, whatever character set the
// user's locale names; the C locale when the user's is not installed.
locale_t MessagesLocale() {
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return user;
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", user);
  return utf8 != static_cast<locale_t>(0) ? utf8 : user;
}

}  // namespace

DWORD ErrorFromErrno(int error) {
  for (const ErrnoError& entry : kErrnoErrors)
    if (entry.error == error) return entry.platformError;
  return error > 0 && static_cast<DWORD>(error) < kErrnoErrorFlag
             ? kErrnoErrorFlag | static_cast<DWORD>(error)
             : ERROR_GEN_FAILURE;
}

std::u16string SystemErrorText(DWORD error) {
  const int number = ErrnoForText(error);
  if (number <= 0) return {};
  locale_t messages = MessagesLocale();
  if (messages == static_cast<locale_t>(0)) return {};
  std::u16string text = ConvertFromUtf8(strerror_l(number, messages));
  freelocale(messages);
  return text;
}

}  // namespace kernel
