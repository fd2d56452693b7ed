// The platform's error codes for errno values, and FormatMessageW: the
// system's own text for a code, in the user's language.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kernel/codepage.h"
#include "kernel/errors.h"

namespace {

// Checks both directions of one mapping: kernel::ErrorFromErrno turns an errno into a platform
// code, and FormatMessageW turns a code back into text, compared with strerror's for a matching
// errno. The tests run through tables of cases, with SCOPED_TRACE telling which row failed. An
// errno without a platform code of its own travels inside the code under kErrnoErrorFlag, which is
// how the text tests can ask for ELOOP and EXDEV. Those tests share a fixture that fixes the
// locale, so that the expected and the returned text are in the same language.
TEST(Errors, FromErrno) {
  struct Case {
    int error;
    DWORD platformError;
  };
  // Several errnos share a code, so the way back is not one to one: ENOENT and ENOTDIR both give
  // ERROR_PATH_NOT_FOUND. Zero and negative values get the general failure, not the flag.
  const Case cases[] = {
      {ENOENT, ERROR_PATH_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {ETXTBSY, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_WRITE_PROTECT},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {EFBIG, ERROR_FILE_TOO_LARGE},
      {ENAMETOOLONG, ERROR_INVALID_NAME},
      {EIO, ERROR_WRITE_FAULT},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EEXIST, ERROR_ALREADY_EXISTS},
      // The others keep their errno, so that their text can be told.
      {ELOOP, kernel::kErrnoErrorFlag | ELOOP},
      {EXDEV, kernel::kErrnoErrorFlag | EXDEV},
      {EBUSY, kernel::kErrnoErrorFlag | EBUSY},
      {0, ERROR_GEN_FAILURE},
      {-5, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(kernel::ErrorFromErrno(c.error), c.platformError);
  }
}

class FormatMessageTest : public ::testing::Test {
 protected:
  // The C locale's texts, which are the same on every machine.
  void SetUp() override { setenv("LC_ALL", "C", 1); }
  void TearDown() override { unsetenv("LC_ALL"); }

  // Returns a string of its own, since a later strerror call may overwrite the buffer that the
  // earlier one returned.
  static std::u16string Strerror(int error) { return kernel::ConvertFromUtf8(strerror(error)); }
};

TEST_F(FormatMessageTest, TellsTheSystemsTextForACode) {
  struct Case {
    const char* name;
    DWORD code;
    int errnoOfText;
  };
  // Where errnos share a code, one of them supplies the text: ERROR_ACCESS_DENIED reads as EACCES,
  // not EPERM.
  const Case cases[] = {
      {"a code carrying its errno", kernel::kErrnoErrorFlag | ELOOP, ELOOP},
      {"another", kernel::kErrnoErrorFlag | EXDEV, EXDEV},
      {"a code of the platform's own", ERROR_ACCESS_DENIED, EACCES},
      {"a full disk", ERROR_DISK_FULL, ENOSPC},
      {"a file too large", ERROR_FILE_TOO_LARGE, EFBIG},
      {"a read-only file system", ERROR_WRITE_PROTECT, EROFS},
      {"a failed read", ERROR_READ_FAULT, EIO},
      {"a link not followed", ERROR_CANT_ACCESS_FILE, ELOOP},
      {"a lock another process holds", ERROR_LOCK_VIOLATION, EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR text[256] = {};
    // Cleared first, so that the last check shows that a success leaves the last error alone.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        c.code, 0, text, 256, nullptr);
    EXPECT_EQ(std::u16string(text), Strerror(c.errnoOfText));
    // The length counts UTF-16 units without the terminating null.
    EXPECT_EQ(length, Strerror(c.errnoOfText).size());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  }
}

TEST_F(FormatMessageTest, FailsWithoutATextOrRoomOrForOtherForms) {
  const std::u16string loop = Strerror(ELOOP);
  struct Case {
    const char* name;
    DWORD flags;
    DWORD code;
    DWORD language;
    DWORD size;
    DWORD error;
  };
  const DWORD system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD loopCode = kernel::kErrnoErrorFlag | ELOOP;
  // Each row spoils one argument of a call that would otherwise succeed, so the error can only
  // come from that one. A size of 0 is a bad parameter, not a short buffer.
  const Case cases[] = {
      {"a code without a text", system, ERROR_GEN_FAILURE, 0, 256, ERROR_MR_MID_NOT_FOUND},
      {"no code", system, ERROR_SUCCESS, 0, 256, ERROR_MR_MID_NOT_FOUND},
      {"a buffer one unit short", system, loopCode, 0, static_cast<DWORD>(loop.size()),
       ERROR_INSUFFICIENT_BUFFER},
      {"no room at all", system, loopCode, 0, 0, ERROR_INVALID_PARAMETER},
      {"inserts asked for", FORMAT_MESSAGE_FROM_SYSTEM, loopCode, 0, 256, ERROR_NOT_SUPPORTED},
      {"another language", system, loopCode, 0x0409, 256, ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The x is a marker: a failed call must leave the buffer's text as it was, with no partial
    // message in it.
    WCHAR text[256] = {u'x', 0};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.code, c.language, text, c.size, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(std::u16string(text), u"x");
  }
  // One unit more than the text is room enough.
  WCHAR text[256] = {};
  // The extra unit is for the terminating null: a text of 33 units fails with a size of 33 and
  // fits with 34, yet 33 is returned.
  EXPECT_EQ(FormatMessageW(system, nullptr, loopCode, 0, text, static_cast<DWORD>(loop.size() + 1), nullptr),
            loop.size());
  EXPECT_EQ(std::u16string(text), loop);
}

}  // namespace
