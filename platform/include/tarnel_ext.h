// The platform's own calls, which the platform the program was written for
// has no form of: each is named and shaped like its calls (a W name, BOOL
// and the last error) but is this platform's alone, so a program that uses
// one includes this header by name.
#pragma once

#include <win_types.h>

// Takes an exclusive lock on the file at `path` (made, private to the user,
// when it is missing) without waiting, and holds it until the process ends,
// however it ends: the way one running copy of the program tells itself
// from the others that share its folders. TRUE once this process holds it,
// also again for a path it already holds; FALSE with ERROR_LOCK_VIOLATION
// when another process holds it, or with why the file cannot be opened
// (a link, a FIFO or a folder at the name is refused).
BOOL HoldProcessLockW(LPCWSTR path);
