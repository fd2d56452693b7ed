// The socket link's start and stop: the private folder and its lock, taking
// over a stale socket, the listener's thread; and the windows this copy
// publishes and the raise requests it was sent. The owner's answers are in
// link_owner.cpp, the caller's questions in link_caller.cpp, the bytes
// between them in wire_format.h.
#include "host/socket/socket_link.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "host/socket/socket_io.h"
#include "host/socket/socket_link_state.h"

namespace host {

using namespace socket_link;

namespace {

constexpr const char* kSocketName = "instance.sock";
constexpr const char* kLockName = "instance.lock";
constexpr int kListenBacklog = 16;

// ---- The private folder and the lock ----------------------------------------

// FNV-1a of a text: the same on every run and in every copy.
uint64_t StableHash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

// Where the socket's folder goes: $XDG_RUNTIME_DIR/tarnel, else
// ${TMPDIR:-/tmp}/tarnel-<uid>. A runtime folder whose name leaves the
// socket's path too long for a socket address gives way to a folder under
// ${TMPDIR:-/tmp} (or /tmp when that is too long as well) marked with the
// runtime folder's hash, so that the copies of one session still meet and
// those of two sessions still do not.
std::string PrivateFolderPath() {
  const size_t room = sizeof(sockaddr_un::sun_path) - 1 - 1 - std::strlen(kSocketName);
  std::string name = "/tarnel-" + std::to_string(::geteuid());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string path = std::string(runtime) + "/tarnel";
    if (path.size() <= room) return path;
    char mark[24];
    std::snprintf(mark, sizeof mark, "-%016llx", static_cast<unsigned long long>(StableHash(runtime)));
    name += mark;
  }
  const char* temp = std::getenv("TMPDIR");
  std::string path = std::string(temp && temp[0] == '/' ? temp : "/tmp") + name;
  return path.size() <= room ? path : "/tmp" + name;
}

// The socket's folder (PrivateFolderPath), made when missing. nullopt unless
// it is a real folder (not a link) owned by this user with no access at all
// for the group or others; a folder that fails the check is left as it is.
std::optional<std::string> PrivateFolder() {
  std::string path = PrivateFolderPath();
  if (::mkdir(path.c_str(), 0700) == 0) {
    ::chmod(path.c_str(), 0700);  // the umask may have taken the user's own bits
  } else if (errno != EEXIST) {
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return path;
}

// Takes the lock file beside the socket, which every process holds while it
// checks and replaces the socket, so two copies starting at the same moment
// never both take it. The lock is held until the answer is closed. Empty
// when the lock cannot be had within kAnswerTimeout (its holder hangs).
UniqueFd LockFolder(const std::string& lockPath) {
  UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd) return {};
  Clock::time_point deadline = Clock::now() + SocketLink::kAnswerTimeout;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) return {};
    if (Clock::now() >= deadline) return {};
    std::this_thread::sleep_for(kRetryPause);
  }
}

enum class SocketState { kAbsent, kLive, kStale, kError };

// Whether somebody answers on the socket. A refused connection means the
// socket was left by a process that died; a full backlog still means a live
// owner, only a busy (or hung) one.
SocketState ProbeSocket(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SocketState::kAbsent : SocketState::kError;
  if (!S_ISSOCK(st.st_mode)) return SocketState::kStale;
  int error = 0;
  UniqueFd fd = ConnectTo(path, Clock::now() + SocketLink::kAnswerTimeout, &error);
  if (fd) return SocketState::kLive;
  switch (error) {
    case ECONNREFUSED: return SocketState::kStale;
    case EAGAIN: return SocketState::kLive;
    case ENOENT: return SocketState::kAbsent;
    default: return SocketState::kError;
  }
}

// Binds and listens on `path`, readable and writable by the user only, and
// records which file that is, so that Stop removes this socket and no other.
UniqueFd BindListener(const std::string& path, dev_t* device, ino_t* inode) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  sockaddr_un address = SocketAddress(path);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  // bind made the file with the umask's mode; the private folder keeps
  // everybody else out until chmod narrows it.
  struct stat st {};
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 ||
      ::listen(fd.get(), kListenBacklog) != 0) {
    ::unlink(path.c_str());
    return {};
  }
  *device = st.st_dev;
  *inode = st.st_ino;
  return fd;
}

}  // namespace

// ---- The link ----------------------------------------------------------------

SocketLink::SocketLink() : impl_(std::make_unique<Impl>()) {}

SocketLink::~SocketLink() { Stop(); }

SocketLink::StartResult SocketLink::Start(std::function<void()> wake) {
  Impl& s = *impl_;
  if (s.started) return s.result;
  s.started = true;
  s.result = StartResult::kUnavailable;

  std::optional<std::string> folder = PrivateFolder();
  if (!folder) return s.result;
  std::string socketPath = *folder + "/" + kSocketName;
  if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) return s.result;
  s.socketPath = std::move(socketPath);
  s.lockPath = *folder + "/" + kLockName;

  UniqueFd lock = LockFolder(s.lockPath);
  if (!lock) return s.result;
  switch (ProbeSocket(s.socketPath)) {
    case SocketState::kLive: return s.result = StartResult::kOtherOwner;
    case SocketState::kError: return s.result;
    case SocketState::kStale:
      if (::unlink(s.socketPath.c_str()) != 0 && errno != ENOENT) return s.result;
      break;
    case SocketState::kAbsent: break;
  }

  // Bound and listening before the lock is let go: a copy that checks next
  // must find it answering, not refusing (which would read as stale).
  UniqueFd listenFd = BindListener(s.socketPath, &s.socketDevice, &s.socketInode);
  if (!listenFd) return s.result;
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::unlink(s.socketPath.c_str());
    return s.result;
  }
  s.stopRead = UniqueFd(stopPipe[0]);
  s.stopWrite = UniqueFd(stopPipe[1]);
  s.listenFd = std::move(listenFd);
  s.wake = std::move(wake);

  // The listener takes no signals: they stay with the threads that expect
  // them (the host's handlers for a close from outside).
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    s.listener = std::thread([&s] { s.Listen(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!s.listener.joinable()) {
    ::unlink(s.socketPath.c_str());
    s.listenFd.Reset();
    return s.result;
  }
  return s.result = StartResult::kOwner;
}

void SocketLink::Stop() {
  Impl& s = *impl_;
  if (s.listener.joinable()) {
    char byte = 1;
    while (::write(s.stopWrite.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    s.listener.join();
  }
  if (s.result == StartResult::kOwner) {
    // Under the lock, and only when the file is still the one this process
    // bound: another copy may have replaced a socket that was taken away.
    // Without the lock the socket stays; the next start finds it stale.
    UniqueFd lock = LockFolder(s.lockPath);
    struct stat st {};
    if (lock && ::lstat(s.socketPath.c_str(), &st) == 0 && st.st_dev == s.socketDevice &&
        st.st_ino == s.socketInode) {
      ::unlink(s.socketPath.c_str());
    }
    s.listenFd.Reset();
  }
  s.stopRead.Reset();
  s.stopWrite.Reset();
  s.wake = nullptr;
  s.started = false;
  s.result = StartResult::kUnavailable;
  s.socketPath.clear();
  s.lockPath.clear();
}

bool SocketLink::OwnsSocket() const { return impl_->result == StartResult::kOwner; }

const std::string& SocketLink::SocketPath() const { return impl_->socketPath; }

void SocketLink::Publish(std::vector<PublishedWindow> windows) {
  std::lock_guard lock(impl_->mutex);
  impl_->windows = std::move(windows);
}
std::vector<RaiseRequest> SocketLink::TakeRaiseRequests() {
  std::lock_guard lock(impl_->mutex);
  return std::exchange(impl_->raises, {});
}

std::unique_ptr<InstanceLink> CreateInstanceLink() { return std::make_unique<SocketLink>(); }

}  // namespace host
