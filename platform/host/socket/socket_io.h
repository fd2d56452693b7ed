// Descriptors and deadlines for the socket link: a descriptor that closes
// itself, and sends, receives and connects that give up at a deadline. Both
// sides of the link use them; every call is non-blocking underneath.
#pragma once

#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host::socket_link {

// The link's deadlines, on CLOCK_MONOTONIC read through the vDSO: the clock
// of std::chrono::steady_clock, whose now() lies in libstdc++ far from all
// else a start calls there, so that calling it mapped 64 KiB of the
// library for one function.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

constexpr std::chrono::milliseconds kRetryPause{5};  // between tries of the lock or of poll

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
int MillisUntil(Clock::time_point deadline);

// Waits until `fd` reports `events` (or a hang-up or error, which the next
// call on it reports); false when the deadline passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline);

// All of `bytes`, or false on an error or the deadline.
bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline);

// Exactly `size` bytes, or nullopt on an early end, an error or the deadline.
std::optional<std::string> RecvExactly(int fd, size_t size, Clock::time_point deadline);

// Only the same user is served, and only the same user is asked.
bool PeerIsSameUser(int fd);

// The address of the socket at `path`, which must fit sun_path.
sockaddr_un SocketAddress(const std::string& path);

// A connected socket, or an empty one with the reason in `*error`.
UniqueFd ConnectTo(const std::string& path, Clock::time_point deadline, int* error);

}  // namespace host::socket_link
