// Regular files opened for reading in a way that cannot block. A plain
// open of a FIFO waits for a writer, and one of a device may wait for the
// device, for ever and deaf to most signals; a file the program reads (a
// cache, a font, a settings file of the desktop) may be either when the
// user's folders are damaged or hostile. Such a name is refused instead,
// as a damaged file would be.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

struct stat;

namespace kernel {

// Whether a symbolic link at the last part of a path is followed to its
// file, or refused (O_NOFOLLOW: the open fails with ELOOP).
enum class FinalLink { kFollow, kRefuse };

// Opens `path` for reading with O_NONBLOCK (the open returns at once
// whatever the name is) and O_CLOEXEC, and keeps it only when fstat says it
// is a regular file, whose `status` it fills in. Answers the descriptor,
// which the caller closes; -1 with errno set when the file cannot be
// opened, or EINVAL when it is not a regular file.
int OpenRegularFileForReading(const std::string& path, struct stat* status,
                              FinalLink finalLink = FinalLink::kFollow);

// The whole of the regular file at `path`; nothing when it cannot be opened
// as one, cannot be read, or holds more than `limit` bytes. The buffer is
// the file's size, so that a small file costs no more memory than it holds.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit);

}  // namespace kernel
