// The platform's error codes for the system's errno values, and the
// system's own text for a code. An errno that has no code of the platform's
// own travels as kErrnoErrorFlag | errno (bit 29 marks codes that are not
// the platform's own, which the platform leaves to applications), so that
// the caller can still be told what happened.
#pragma once

#include <windows.h>

#include <string>

namespace kernel {

inline constexpr DWORD kErrnoErrorFlag = 0x20000000;

// The platform's error for the errno of a failed system call.
DWORD ErrorFromErrno(int error);

// The system's text for a platform error (its strerror, in the user's
// language where the system has it), without a line end; empty when the
// code has none.
std::u16string SystemErrorText(DWORD error);

}  // namespace kernel
