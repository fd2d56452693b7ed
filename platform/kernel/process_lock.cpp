// Process locks: one open descriptor per locked file, kept in a list for
// the process's whole run. A second flock through another descriptor of the
// same file would wait on this process's own lock, so a path already held
// is answered from the list.
#include "kernel/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace kernel {
namespace {

struct HeldLock {
  std::string path;
  dev_t device;
  ino_t inode;
};

std::mutex g_heldLocksMutex;       // guards g_heldLocks
std::vector<HeldLock> g_heldLocks;  // the locks this process holds; their descriptors stay open

bool IsHeld(const std::string& path, const struct stat& file) {
  for (const HeldLock& held : g_heldLocks)
    if (held.path == path || (held.device == file.st_dev && held.inode == file.st_ino)) return true;
  return false;
}

}  // namespace

int HoldProcessLock(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_heldLocksMutex);
  for (const HeldLock& held : g_heldLocks)
    if (held.path == path) return 0;
  // O_NOFOLLOW: a link planted at the lock's name cannot make the program
  // create or lock a file elsewhere. O_NONBLOCK: a FIFO there cannot hang
  // the open; it is then refused as not a regular file.
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) return errno;
  struct stat status;
  if (fstat(file, &status) != 0) {
    const int error = errno;
    close(file);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    close(file);
    return EINVAL;
  }
  if (IsHeld(path, status)) {
    close(file);
    return 0;
  }
  while (flock(file, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(file);
    return error;
  }
  g_heldLocks.push_back({path, status.st_dev, status.st_ino});
  return 0;
}

}  // namespace kernel
