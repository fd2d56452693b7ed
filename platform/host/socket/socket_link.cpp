// The link between copies of the program: a per-user stream socket, owned
// by the first copy, that answers "find a window" and "raise a window".
//
// Sections: 1 descriptors and deadlines, 2 the private folder and the lock,
// 3 the wire format, 4 the link's state and asking the owner, 5 the owner's
// listener, 6 the public functions.
//
// Wire format, one request and one answer per connection. Every message is a
// frame: a 32-bit little-endian payload size, then the payload. A payload
// starts with the format version (1) and an operation byte:
//   find        0x01  text class, text title
//   find answer 0x81  u8 found (0 or 1), u64 id (0 when not found)
//   raise       0x02  u64 id, u8 with owned windows (0 or 1)
//   raise answer 0x82 u8 accepted (0 or 1)
// Numbers are little-endian; a text is a 16-bit little-endian byte count and
// that many bytes of well-formed UTF-8. A request payload is at most 8 KiB,
// an answer at most 16 bytes, and either side gives up on the other after
// SocketLink::kAnswerTimeout. The owner drops, without answering, any
// connection whose request is not exactly one of these.
#include "host/socket/socket_link.h"

#include "kernel/codepage.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSocketName = "instance.sock";
constexpr const char* kLockName = "instance.lock";
constexpr int kListenBacklog = 16;
constexpr size_t kMaxConnections = 8;                     // served at once; the rest wait in the backlog
constexpr std::chrono::milliseconds kAcceptBackoff{100};  // after running out of descriptors
constexpr std::chrono::milliseconds kRetryPause{5};       // between tries of the lock or of poll

// ---- 1. Descriptors and deadlines -------------------------------------------

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Milliseconds left until `deadline` for poll, rounded up, never negative.
int MillisUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Waits until `fd` reports `events` (or a hang-up or error, which the next
// call on it reports); false when the deadline passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, MillisUntil(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Exactly `size` bytes, or nullopt on an early end, an error or the deadline.
std::optional<std::string> RecvExactly(int fd, size_t size, Clock::time_point deadline) {
  std::string bytes(size, '\0');
  size_t have = 0;
  while (have < size) {
    ssize_t n = ::recv(fd, bytes.data() + have, size - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Only the same user is served, and only the same user is asked.
bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  assert(path.size() < sizeof address.sun_path && "the path length is checked at Start");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A connected socket, or an empty one with the reason in `*error`.
UniqueFd ConnectTo(const std::string& path, Clock::time_point deadline, int* error) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    *error = errno;
    return {};
  }
  sockaddr_un address = SocketAddress(path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) {
    *error = errno;
    return {};
  }
  // The connection goes on without us; its outcome is in SO_ERROR.
  int result = ETIMEDOUT;
  socklen_t size = sizeof result;
  if (WaitFor(fd.get(), POLLOUT, deadline)) {
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
  }
  if (result != 0) {
    *error = result;
    return {};
  }
  return fd;
}

// ---- 2. The private folder and the lock -------------------------------------

// The socket's folder, made when missing: $XDG_RUNTIME_DIR/tarnel, else
// ${TMPDIR:-/tmp}/tarnel-<uid>. nullopt unless it is a real folder (not a
// link) owned by this user with no access at all for the group or others;
// a folder that fails the check is left as it is.
std::optional<std::string> PrivateFolder() {
  std::string path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    path = std::string(runtime) + "/tarnel";
  } else {
    const char* temp = std::getenv("TMPDIR");
    path = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/tarnel-" + std::to_string(::geteuid());
  }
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

// ---- 3. The wire format -----------------------------------------------------

constexpr uint8_t kWireVersion = 1;
constexpr uint8_t kOpFind = 0x01;
constexpr uint8_t kOpRaise = 0x02;
constexpr uint8_t kOpFindAnswer = 0x81;
constexpr uint8_t kOpRaiseAnswer = 0x82;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kMinPayloadBytes = 2;     // version and operation
constexpr size_t kMaxRequestBytes = 8192;  // a window title of some 2700 kana still fits
constexpr size_t kMaxAnswerBytes = 16;

uint32_t ReadLittle32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return value;
}

// UTF-16 to UTF-8; nullopt for a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> Utf8FromUtf16(std::u16string_view text) {
  bool loneSurrogate = false;
  std::string out = kernel::ConvertToUtf8(text, &loneSurrogate);
  if (loneSurrogate) return std::nullopt;
  return out;
}

// Well-formed UTF-8 to UTF-16; nullopt for a cut sequence, an overlong form,
// an encoded surrogate or a value beyond U+10FFFF.
std::optional<std::u16string> Utf16FromUtf8(std::string_view bytes) {
  bool malformed = false;
  std::u16string out = kernel::ConvertFromUtf8(bytes, &malformed);
  if (malformed) return std::nullopt;
  return out;
}

// Builds one frame: the size is filled in by Frame().
class WireWriter {
 public:
  explicit WireWriter(uint8_t op) : bytes_(kFrameHeaderBytes, '\0') {
    U8(kWireVersion);
    U8(op);
  }
  void U8(uint8_t value) { bytes_ += static_cast<char>(value); }
  void U64(uint64_t value) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(value >> (8 * i)));
  }
  // False when the text is not valid UTF-16 or does not fit a frame.
  bool Text(std::u16string_view text) {
    std::optional<std::string> utf8 = Utf8FromUtf16(text);
    if (!utf8 || utf8->size() > UINT16_MAX || PayloadSize() + 2 + utf8->size() > kMaxRequestBytes)
      return false;
    U8(static_cast<uint8_t>(utf8->size()));
    U8(static_cast<uint8_t>(utf8->size() >> 8));
    bytes_ += *utf8;
    return true;
  }
  size_t PayloadSize() const { return bytes_.size() - kFrameHeaderBytes; }
  std::string Frame() && {
    uint32_t size = static_cast<uint32_t>(PayloadSize());
    for (size_t i = 0; i < 4; ++i) bytes_[i] = static_cast<char>(size >> (8 * i));
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

// Reads one payload; every read is checked against its end.
class WireReader {
 public:
  explicit WireReader(std::string_view payload) : rest_(payload) {}

  // The version and the operation; false for another version of the format.
  bool Opening(uint8_t* op) {
    uint8_t version = 0;
    return U8(&version) && version == kWireVersion && U8(op);
  }
  bool U8(uint8_t* value) {
    std::string_view bytes;
    if (!Take(1, &bytes)) return false;
    *value = static_cast<uint8_t>(bytes[0]);
    return true;
  }
  bool Flag(bool* value) {
    uint8_t byte = 0;
    if (!U8(&byte) || byte > 1) return false;
    *value = byte == 1;
    return true;
  }
  bool U64(uint64_t* value) {
    std::string_view bytes;
    if (!Take(8, &bytes)) return false;
    *value = 0;
    for (size_t i = 0; i < 8; ++i) *value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    return true;
  }
  bool Text(std::u16string* value) {
    std::string_view size, bytes;
    if (!Take(2, &size)) return false;
    size_t count = static_cast<uint8_t>(size[0]) | static_cast<size_t>(static_cast<uint8_t>(size[1])) << 8;
    if (!Take(count, &bytes)) return false;
    std::optional<std::u16string> text = Utf16FromUtf8(bytes);
    if (!text) return false;
    *value = std::move(*text);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  bool Take(size_t count, std::string_view* bytes) {
    if (count > rest_.size()) return false;
    *bytes = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
  }

  std::string_view rest_;
};

}  // namespace

// ---- 4. The link's state and asking the owner -------------------------------

struct SocketLink::Impl {
  bool started = false;
  StartResult result = StartResult::kUnavailable;
  std::string socketPath;
  std::string lockPath;

  // The owner's side.
  UniqueFd listenFd;
  UniqueFd stopRead, stopWrite;  // a byte on this pipe ends the listener
  dev_t socketDevice = 0;
  ino_t socketInode = 0;
  std::thread listener;
  std::function<void()> wake;

  std::mutex mutex;  // guards windows and raises
  std::vector<PublishedWindow> windows;
  std::vector<RaiseRequest> raises;

  std::optional<std::string> Ask(std::string request) const;
  void Listen();
  std::optional<std::string> Answer(std::string_view payload);
};

// Sends one request frame to the owner and answers its answer's payload;
// nullopt when this process is not a client or no whole answer came in time.
std::optional<std::string> SocketLink::Impl::Ask(std::string request) const {
  if (result != StartResult::kOtherOwner) return std::nullopt;
  Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  int error = 0;
  UniqueFd fd = ConnectTo(socketPath, deadline, &error);
  if (!fd || !PeerIsSameUser(fd.get()) || !SendAll(fd.get(), request, deadline)) return std::nullopt;
  std::optional<std::string> header = RecvExactly(fd.get(), kFrameHeaderBytes, deadline);
  if (!header) return std::nullopt;
  uint32_t size = ReadLittle32(*header);
  if (size < kMinPayloadBytes || size > kMaxAnswerBytes) return std::nullopt;
  return RecvExactly(fd.get(), size, deadline);
}

// ---- 5. The owner's listener -------------------------------------------------

namespace {

// One client of the owner: its request comes in, then the answer goes out.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;  // the whole exchange ends by then
  std::string buffer;          // the frame header, then the payload, then the answer
  size_t payloadBytes = 0;     // from the header; 0 while the header is still coming
  size_t sent = 0;             // of the answer
  bool answering = false;
  bool done = false;
};

// Reads what has come of a client's request; true once its whole payload
// is in `buffer`. A closed, failed or oversized request marks it done.
bool ReadRequest(Connection& c) {
  size_t want = (c.payloadBytes == 0 ? kFrameHeaderBytes : c.payloadBytes) - c.buffer.size();
  char chunk[1024];
  ssize_t n = ::recv(c.fd.get(), chunk, std::min(want, sizeof chunk), MSG_DONTWAIT);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.done = true;
    return false;
  }
  c.buffer.append(chunk, static_cast<size_t>(n));
  if (c.payloadBytes == 0) {
    if (c.buffer.size() < kFrameHeaderBytes) return false;
    uint32_t size = ReadLittle32(c.buffer);
    if (size < kMinPayloadBytes || size > kMaxRequestBytes) {
      c.done = true;
      return false;
    }
    c.payloadBytes = size;
    c.buffer.clear();
    return false;
  }
  return c.buffer.size() == c.payloadBytes;
}

void SendSome(Connection& c) {
  ssize_t n =
      ::send(c.fd.get(), c.buffer.data() + c.sent, c.buffer.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.done = true;
    return;
  }
  c.sent += static_cast<size_t>(n);
  if (c.sent == c.buffer.size()) c.done = true;
}

}  // namespace

// The listener thread: serves up to kMaxConnections clients at once, each
// within its own deadline, until a byte arrives on the stop pipe.
void SocketLink::Impl::Listen() {
  std::vector<Connection> connections;
  std::vector<pollfd> polled;
  Clock::time_point acceptPausedUntil{};
  for (;;) {
    Clock::time_point now = Clock::now();
    bool room = connections.size() < kMaxConnections;
    bool accepting = room && now >= acceptPausedUntil;
    Clock::time_point wakeAt = room && !accepting ? acceptPausedUntil : Clock::time_point::max();
    polled.clear();
    polled.push_back({stopRead.get(), POLLIN, 0});
    polled.push_back({accepting ? listenFd.get() : -1, POLLIN, 0});
    for (const Connection& c : connections) {
      polled.push_back({c.fd.get(), static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
      wakeAt = std::min(wakeAt, c.deadline);
    }
    int timeout = wakeAt == Clock::time_point::max() ? -1 : MillisUntil(wakeAt);
    if (::poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(kRetryPause);  // out of memory: try again soon
      continue;
    }
    if (polled[0].revents != 0) return;

    for (size_t i = 0; i < connections.size(); ++i) {
      if (polled[i + 2].revents == 0) continue;
      Connection& c = connections[i];
      if (c.answering) {
        SendSome(c);
        continue;
      }
      if (!ReadRequest(c)) continue;
      std::optional<std::string> answer = Answer(c.buffer);
      if (!answer) {
        c.done = true;
        continue;
      }
      c.buffer = std::move(*answer);
      c.answering = true;
      SendSome(c);
    }

    now = Clock::now();
    std::erase_if(connections, [now](const Connection& c) { return c.done || now >= c.deadline; });

    if ((polled[1].revents & POLLIN) == 0) continue;
    while (connections.size() < kMaxConnections) {
      UniqueFd client(::accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: the listening socket stays readable,
        // so wait a little rather than spin on it.
        if (errno != EAGAIN && errno != EWOULDBLOCK) acceptPausedUntil = Clock::now() + kAcceptBackoff;
        break;
      }
      if (!PeerIsSameUser(client.get())) continue;  // closed unanswered
      Connection c;
      c.fd = std::move(client);
      c.deadline = Clock::now() + kAnswerTimeout;
      connections.push_back(std::move(c));
    }
  }
}

// The answer frame to one request payload, or nullopt to drop a request that
// is not well formed. Runs on the listener thread.
std::optional<std::string> SocketLink::Impl::Answer(std::string_view payload) {
  WireReader in(payload);
  uint8_t op = 0;
  if (!in.Opening(&op)) return std::nullopt;
  if (op == kOpFind) {
    std::u16string className, title;
    if (!in.Text(&className) || !in.Text(&title) || !in.AtEnd()) return std::nullopt;
    std::optional<uint64_t> found;
    {
      std::lock_guard lock(mutex);
      for (const PublishedWindow& w : windows) {
        if (w.className == className && w.title == title) {
          found = w.id;
          break;
        }
      }
    }
    WireWriter out(kOpFindAnswer);
    out.U8(found ? 1 : 0);
    out.U64(found.value_or(0));
    return std::move(out).Frame();
  }
  if (op == kOpRaise) {
    RaiseRequest request;
    if (!in.U64(&request.id) || !in.Flag(&request.withOwned) || !in.AtEnd()) return std::nullopt;
    bool accepted = false;
    {
      std::lock_guard lock(mutex);
      accepted = std::any_of(windows.begin(), windows.end(),
                             [&](const PublishedWindow& w) { return w.id == request.id; });
      if (accepted) raises.push_back(request);
    }
    if (accepted && wake) wake();
    WireWriter out(kOpRaiseAnswer);
    out.U8(accepted ? 1 : 0);
    return std::move(out).Frame();
  }
  return std::nullopt;
}

// ---- 6. The public functions -------------------------------------------------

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

std::optional<uint64_t> SocketLink::FindRemote(std::u16string_view className,
                                                 std::u16string_view title) const {
  WireWriter request(kOpFind);
  if (!request.Text(className) || !request.Text(title)) return std::nullopt;
  std::optional<std::string> answer = impl_->Ask(std::move(request).Frame());
  if (!answer) return std::nullopt;
  WireReader in(*answer);
  uint8_t op = 0;
  bool found = false;
  uint64_t id = 0;
  if (!in.Opening(&op) || op != kOpFindAnswer || !in.Flag(&found) || !in.U64(&id) || !in.AtEnd() || !found) {
    return std::nullopt;
  }
  return id;
}

bool SocketLink::RaiseRemote(uint64_t id, bool withOwned) const {
  WireWriter request(kOpRaise);
  request.U64(id);
  request.U8(withOwned ? 1 : 0);
  std::optional<std::string> answer = impl_->Ask(std::move(request).Frame());
  if (!answer) return false;
  WireReader in(*answer);
  uint8_t op = 0;
  bool accepted = false;
  return in.Opening(&op) && op == kOpRaiseAnswer && in.Flag(&accepted) && in.AtEnd() && accepted;
}

std::vector<RaiseRequest> SocketLink::TakeRaiseRequests() {
  std::lock_guard lock(impl_->mutex);
  return std::exchange(impl_->raises, {});
}

std::unique_ptr<InstanceLink> CreateInstanceLink() { return std::make_unique<SocketLink>(); }

}  // namespace host
