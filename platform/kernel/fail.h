// How a platform call fails: it sets the last error and answers its
// failure value in one statement, `return kernel::Fail(ERROR_...);`, as
// SDL's functions answer `return SDL_SetError(...);`.
#pragma once

#include <windows.h>

namespace kernel {

// Sets the last error to `error` and answers `failure`: FALSE (0 for a
// call that answers a count) unless the call fails with another value,
// such as nullptr for a handle, -1 or std::nullopt.
template <typename Failure = BOOL>
Failure Fail(DWORD error, Failure failure = FALSE) {
  SetLastError(error);
  return failure;
}

// The failure of a call that answers a file handle, whose failure value is
// INVALID_HANDLE_VALUE rather than null.
inline HANDLE FailHandle(DWORD error) { return Fail(error, INVALID_HANDLE_VALUE); }

}  // namespace kernel
