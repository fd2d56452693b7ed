// Locks a process holds for its whole run: an exclusive flock on a file,
// which tells one running copy of the program from the others that share
// its folders (copies in other sessions of the same user). The lock goes
// with the process, however it ends, since the system drops a flock when
// its last descriptor closes.
#pragma once

#include <string>

namespace kernel {

// Takes the lock of the file at `path` (UTF-8), making the file (0600)
// when it is missing, without waiting. Answers 0 once this process holds
// it (also when it already did), else the errno: EWOULDBLOCK when another
// process holds it, or why the file cannot be opened. The descriptor stays
// open, close-on-exec, until the process ends.
int HoldProcessLock(const std::string& path);

}  // namespace kernel
