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
// The names after the folder's own name (".1" to ".3") that a copy tries
// when that one is taken. Whoever takes one name on purpose takes four as
// easily, so they are few: they are for a name taken by accident.
constexpr int kFallbackNames = 3;
constexpr size_t kFallbackSuffixBytes = 2;  // ".3"
static_assert(kFallbackNames < 10, "a fallback's suffix is a dot and one digit");

// ---- The private folder and the lock ----------------------------------------

// FNV-1a of a text: the same on every run and in every copy.
uint64_t StableHash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

// Where the socket's folder goes: $XDG_RUNTIME_DIR/tarnel, else
// ${TMPDIR:-/tmp}/tarnel-<uid>. A runtime folder whose name leaves the
// socket's path too long for a socket address (in the folder's last
// fallback name) gives way to a folder under ${TMPDIR:-/tmp} (or /tmp when
// that is too long as well) marked with the runtime folder's hash, so that
// the copies of one session still meet and those of two sessions still do
// not.
std::string PrivateFolderPath() {
  const size_t room = sizeof(sockaddr_un::sun_path) - 1 - 1 - std::strlen(kSocketName) - kFallbackSuffixBytes;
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

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Makes the folder at `path` when it is missing and opens it, without
// following a link. Empty when it is a real folder owned by this user with
// no access at all for the group or others, with `*folder` open on it;
// otherwise why not, in words to follow its path. A folder that fails the
// check is left as it is.
std::string OpenPrivateFolder(const std::string& path, UniqueFd* folder) {
  const bool made = ::mkdir(path.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return ErrnoText("cannot be made");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // The open has refused it; lstat only tells the line what stands there.
    struct stat st {};
    if (errno != ELOOP && errno != ENOTDIR) return ErrnoText("cannot be opened");
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "is a link" : "is not a folder";
  }
  // The umask may have taken the user's own bits from the folder just made.
  if (made) ::fchmod(fd.get(), 0700);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ErrnoText("cannot be looked at");
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & 077) != 0) return "is open to other users";
  *folder = std::move(fd);
  return {};
}

struct PrivateFolder {
  std::string path;
  UniqueFd fd;
};

// The socket's folder: the first of PrivateFolderPath and its fallback
// names (".1" to ".3") that is, or can be made, this user's private folder
// (OpenPrivateFolder). Every copy walks the same names in the same order,
// so copies that find the first name taken still meet at the next; a
// random name would be as safe, but no later copy could find it. When the
// first name is passed over, `*note` says why and where the socket goes,
// or that no name would do.
std::optional<PrivateFolder> FindPrivateFolder(std::string* note) {
  const std::string first = PrivateFolderPath();
  std::string firstProblem;
  for (int fallback = 0; fallback <= kFallbackNames; ++fallback) {
    PrivateFolder folder;
    folder.path = fallback == 0 ? first : first + "." + std::to_string(fallback);
    std::string problem = OpenPrivateFolder(folder.path, &folder.fd);
    if (problem.empty()) {
      if (fallback > 0)
        *note = first + " " + firstProblem +
                ", not a private folder of this user; the single-instance socket is in " + folder.path;
      return folder;
    }
    if (fallback == 0) firstProblem = problem;
  }
  *note = first + " " + firstProblem + ", and none of its " + std::to_string(kFallbackNames) +
          " fallback names is a private folder of this user either";
  return std::nullopt;
}

// Takes the lock file beside the socket, which every process holds while it
// checks and replaces the socket, so two copies starting at the same moment
// never both take it. The lock is held until the answer is closed. Empty
// when the lock cannot be had within kAnswerTimeout (its holder hangs),
// with the reason in `*why`.
UniqueFd LockFolder(int folder, std::string* why) {
  UniqueFd fd(::openat(folder, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd) {
    *why = ErrnoText("its lock cannot be opened");
    return {};
  }
  Clock::time_point deadline = Clock::now() + SocketLink::kAnswerTimeout;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *why = ErrnoText("its lock cannot be taken");
      return {};
    }
    if (Clock::now() >= deadline) {
      *why = "its lock is held by a copy that does not let it go";
      return {};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

enum class SocketState { kAbsent, kLive, kStale, kError };

// Whether somebody answers on the socket at `path`, in `folder`. A refused
// connection means the socket was left by a process that died; a full
// backlog still means a live owner, only a busy (or hung) one.
SocketState ProbeSocket(int folder, const std::string& path) {
  struct stat st {};
  if (::fstatat(folder, kSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? SocketState::kAbsent : SocketState::kError;
  if (!S_ISSOCK(st.st_mode)) return SocketState::kStale;
  int error = 0;
  UniqueFd fd = ConnectTo(path, Clock::now() + SocketLink::kAnswerTimeout, &error);
  if (fd) return SocketState::kLive;
  switch (error) {
    case ECONNREFUSED: return SocketState::kStale;
    case EAGAIN: return SocketState::kLive;
    case ENOENT: return SocketState::kAbsent;
    default: errno = error; return SocketState::kError;
  }
}

// Binds and listens on `path`, in `folder`, readable and writable by the
// user only, and records which file that is, so that Stop removes this
// socket and no other.
UniqueFd BindListener(int folder, const std::string& path, dev_t* device, ino_t* inode) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  sockaddr_un address = SocketAddress(path);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  // bind made the file with the umask's mode; the private folder keeps
  // everybody else out until chmod narrows it.
  struct stat st {};
  if (::fchmodat(folder, kSocketName, 0600, 0) != 0 ||
      ::fstatat(folder, kSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::listen(fd.get(), kListenBacklog) != 0) {
    const int error = errno;
    ::unlinkat(folder, kSocketName, 0);
    errno = error;
    return {};
  }
  *device = st.st_dev;
  *inode = st.st_ino;
  return fd;
}

}  // namespace

// ---- The link ----------------------------------------------------------------

SocketLink::SocketLink(std::FILE* warnings) : impl_(std::make_unique<Impl>()) { impl_->warnings = warnings; }

SocketLink::~SocketLink() { Stop(); }

SocketLink::StartResult SocketLink::Start(std::function<void()> wake) {
  Impl& s = *impl_;
  if (s.started) return s.result;
  s.started = true;
  std::string note;
  s.result = s.Take(std::move(wake), &note);
  if (s.result == StartResult::kUnavailable)
    note += "; running without the single-instance socket, so another start opens another window";
  if (!note.empty() && s.warnings) std::fprintf(s.warnings, "tarnel: %s\n", note.c_str());
  return s.result;
}

SocketLink::StartResult SocketLink::Impl::Take(std::function<void()> wakeHook, std::string* note) {
  std::optional<PrivateFolder> folder = FindPrivateFolder(note);
  if (!folder) return StartResult::kUnavailable;
  folderFd = std::move(folder->fd);
  socketPath = folder->path + "/" + kSocketName;
  // After the note on the folder's name, if there is one.
  auto unavailable = [&](const std::string& why) {
    *note += (note->empty() ? "" : "; ") + ("the single-instance socket " + socketPath + " " + why);
    return StartResult::kUnavailable;
  };
  if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) return unavailable("has too long a path");

  std::string why;
  UniqueFd lock = LockFolder(folderFd.get(), &why);
  if (!lock) return unavailable(why);
  switch (ProbeSocket(folderFd.get(), socketPath)) {
    case SocketState::kLive: return StartResult::kOtherOwner;
    case SocketState::kError: return unavailable(ErrnoText("cannot be checked"));
    case SocketState::kStale:
      if (::unlinkat(folderFd.get(), kSocketName, 0) != 0 && errno != ENOENT)
        return unavailable(ErrnoText("was left by a copy that died and cannot be replaced"));
      break;
    case SocketState::kAbsent: break;
  }

  // Bound and listening before the lock is let go: a copy that checks next
  // must find it answering, not refusing (which would read as stale).
  UniqueFd bound = BindListener(folderFd.get(), socketPath, &socketDevice, &socketInode);
  if (!bound) return unavailable(ErrnoText("cannot be made"));
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::string failure = ErrnoText("has no listener: a pipe cannot be made");
    ::unlinkat(folderFd.get(), kSocketName, 0);
    return unavailable(failure);
  }
  stopRead = UniqueFd(stopPipe[0]);
  stopWrite = UniqueFd(stopPipe[1]);
  listenFd = std::move(bound);
  wake = std::move(wakeHook);

  // The listener takes no signals: they stay with the threads that expect
  // them (the host's handlers for a close from outside).
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    listener = std::thread([this] { Listen(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!listener.joinable()) {
    ::unlinkat(folderFd.get(), kSocketName, 0);
    listenFd.Reset();
    return unavailable("has no listener: a thread cannot be started");
  }
  return StartResult::kOwner;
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
    std::string ignored;
    UniqueFd lock = LockFolder(s.folderFd.get(), &ignored);
    struct stat st {};
    if (lock && ::fstatat(s.folderFd.get(), kSocketName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == s.socketDevice && st.st_ino == s.socketInode) {
      ::unlinkat(s.folderFd.get(), kSocketName, 0);
    }
    s.listenFd.Reset();
  }
  s.stopRead.Reset();
  s.stopWrite.Reset();
  s.folderFd.Reset();
  s.wake = nullptr;
  s.started = false;
  s.result = StartResult::kUnavailable;
  s.socketPath.clear();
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
