/*
 * Gives socket calls a time limit by trying each without blocking and polling only when it cannot
 * finish at once. SendAll, RecvExactly and ConnectTo wait through WaitFor, which works out the
 * time left from one absolute deadline, so partial transfers and interrupted waits do not extend
 * it. SendAll and RecvExactly leave the descriptor open on failure; ConnectTo closes its own.
 */
#include "host/socket/socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

namespace host::socket_link {

int MillisUntil(Clock::time_point deadline) {
  // Rounded down, a remaining 0.4 ms would become 0 and end the wait early; rounded up, it waits 1
  // ms.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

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
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here, not a SIGPIPE that could end the
    // process.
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
      // An early close (n == 0) also lands here, and the bytes received so far are dropped.
      return std::nullopt;
    }
  }
  return bytes;
}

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
  // The copy includes the terminating zero, so the path must be shorter than sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

UniqueFd ConnectTo(const std::string& path, Clock::time_point deadline, int* error) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    *error = errno;
    return {};
  }
  sockaddr_un address = SocketAddress(path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  // A full backlog gives EAGAIN, returned at once without waiting; ProbeSocket counts it as a live
  // owner.
  if (errno != EINPROGRESS && errno != EINTR) {
    *error = errno;
    return {};
  }
  // The connection goes on without us; its outcome is in SO_ERROR.
  int result = ETIMEDOUT;
  socklen_t size = sizeof result;
  // Writable means settled, not connected: `result` becomes 0 only on success, and stays ETIMEDOUT
  // when the wait fails.
  if (WaitFor(fd.get(), POLLOUT, deadline)) {
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
  }
  if (result != 0) {
    *error = result;
    return {};
  }
  return fd;
}

}  // namespace host::socket_link
