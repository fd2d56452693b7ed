// The owner's side of the socket link: the listener thread that serves the
// copies asking, and its answers to their requests.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/socket/socket_io.h"
#include "host/socket/socket_link_state.h"
#include "host/socket/wire_format.h"

namespace host {

using namespace socket_link;

namespace {

constexpr size_t kMaxConnections = 8;                     // served at once; the rest wait in the backlog
constexpr std::chrono::milliseconds kAcceptBackoff{100};  // after running out of descriptors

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
  if (op == kOpRaise || op == kOpRaiseWithToken) {
    RaiseRequest request;
    if (!in.U64(&request.id) || !in.Flag(&request.withOwned)) return std::nullopt;
    if (op == kOpRaiseWithToken && !in.Token(&request.token)) return std::nullopt;
    if (!in.AtEnd()) return std::nullopt;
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

}  // namespace host
