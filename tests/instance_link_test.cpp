// The link between copies of the program, tested with real processes and
// real sockets, each test in a runtime folder of its own.
#include "host/socket/socket_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace host {
void PrintTo(const RaiseRequest& r, std::ostream* out) {
  *out << "raise 0x" << std::hex << r.id << std::dec << (r.withOwned ? " with owned windows" : "");
  if (!r.token.empty()) *out << " with the token \"" << r.token << "\"";
}
}  // namespace host

namespace {

using host::PublishedWindow;
using host::RaiseRequest;
using host::SocketLink;
using Clock = std::chrono::steady_clock;
using StartResult = host::InstanceLink::StartResult;

const std::vector<PublishedWindow> kMainWindows = {
    {0x1234, u"QUENDA", u"Tarnel"},
    {0x5678, u"Dialog", u"スコア入力"},
};

// ---- Helpers ------------------------------------------------------------------

// Reads exactly `size` bytes within `ms`; false on an early end or the time.
bool ReadWithin(int fd, void* buffer, size_t size, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    ssize_t n = read(fd, out, size);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits for a child and answers its exit status, or 128 + the signal.
int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a child process that ends with its answer, never returning
// into the test framework.
pid_t Spawn(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// The same copy of the program in another process: it owns the socket,
// publishes `windows` and, each time the link wakes it, writes every raise
// request it takes to a pipe (8 bytes of id, 1 of the flag, 1 of the
// token's size, the token). It stops and
// exits 0 when the test closes its control pipe; another status means it
// failed.
class OwnerProcess {
 public:
  explicit OwnerProcess(std::vector<PublishedWindow> windows) {
    int control[2], report[2];
    if (pipe(control) != 0 || pipe(report) != 0) return;
    pid_ = Spawn([&]() -> int {
      close(control[1]);
      close(report[0]);
      int wakePipe[2];
      if (pipe(wakePipe) != 0) return 20;
      SocketLink link;
      if (link.Start([&] { (void)!write(wakePipe[1], "w", 1); }) != StartResult::kOwner) return 21;
      link.Publish(windows);
      if (write(report[1], "r", 1) != 1) return 22;
      for (;;) {
        pollfd p[2] = {{control[0], POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) return 23;
        if (p[0].revents != 0) break;
        char drained[64];
        if (read(wakePipe[0], drained, sizeof drained) <= 0) return 24;
        for (const RaiseRequest& r : link.TakeRaiseRequests()) {
          std::string record(10, '\0');
          std::memcpy(record.data(), &r.id, 8);
          record[8] = r.withOwned ? 1 : 0;
          record[9] = static_cast<char>(r.token.size());
          record += r.token;
          if (write(report[1], record.data(), record.size()) != static_cast<ssize_t>(record.size()))
            return 25;
        }
      }
      link.Stop();
      return 0;
    });
    close(control[0]);
    close(report[1]);
    control_ = control[1];
    report_ = report[0];
    char ready = 0;
    ready_ = pid_ > 0 && ReadWithin(report_, &ready, 1, 5000) && ready == 'r';
  }
  OwnerProcess(const OwnerProcess&) = delete;
  OwnerProcess& operator=(const OwnerProcess&) = delete;
  ~OwnerProcess() { Finish(); }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

  // The next raise request the owner took after a wake, if one comes soon.
  std::optional<RaiseRequest> NextRaise() {
    char record[10];
    if (!ReadWithin(report_, record, sizeof record, 3000)) return std::nullopt;
    RaiseRequest r;
    std::memcpy(&r.id, record, 8);
    r.withOwned = record[8] != 0;
    r.token.resize(static_cast<uint8_t>(record[9]));
    if (!ReadWithin(report_, r.token.data(), r.token.size(), 3000)) return std::nullopt;
    return r;
  }

  // Tells the owner to stop and answers its exit status. The report pipe
  // stays open until the owner has gone: a raise it still takes on its way
  // out is written there, and a closed pipe would kill it with SIGPIPE.
  int Finish() {
    if (pid_ <= 0) return -1;
    close(control_);
    int status = WaitExit(pid_);
    close(report_);
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
  int control_ = -1;
  int report_ = -1;
  bool ready_ = false;
};

// A raw client socket connected to `path`, or -1.
int ConnectRaw(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What comes back on a raw connection until the other end closes it (a
// reset counts as closing), or nullopt when it stays open past `ms`.
std::optional<std::string> ReadUntilClosed(int fd, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::string bytes;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return std::nullopt;
    char chunk[256];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno == ECONNRESET) {
      return bytes;
    } else {
      return std::nullopt;
    }
  }
}

// Wire bytes written out by hand, so that the format itself is under test.
std::string Little(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}
std::string Frame(const std::string& payload) { return Little(payload.size(), 4) + payload; }
std::string Text(const std::string& utf8) { return Little(utf8.size(), 2) + utf8; }
std::string FindPayload(const std::string& className, const std::string& title) {
  return std::string("\x01\x01", 2) + Text(className) + Text(title);
}
const std::string kFindMain = FindPayload("QUENDA", "Tarnel");

bool IsSocketFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class InstanceLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnel-link-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtimeDir_ = pattern;
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1), 0);
  }
  void TearDown() override { std::filesystem::remove_all(runtimeDir_); }

  std::string socketPath() const { return runtimeDir_ + "/tarnel/instance.sock"; }

  std::string runtimeDir_;
};

// ---- Across processes ----------------------------------------------------------

TEST_F(InstanceLinkTest, SecondProcessFindsAndRaisesTheFirstOnesWindow) {
  OwnerProcess owner(kMainWindows);
  ASSERT_TRUE(owner.ready());

  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);
  EXPECT_FALSE(link.OwnsSocket());
  EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), 0x1234u);
  EXPECT_EQ(link.FindRemote(u"Dialog", u"スコア入力"), 0x5678u);

  // A window the owner does not have is refused and never reaches it.
  EXPECT_FALSE(link.RaiseRemote(0x9999, false, ""));
  EXPECT_TRUE(link.RaiseRemote(0x1234, true, ""));
  EXPECT_EQ(owner.NextRaise(), (RaiseRequest{0x1234, true}));
  EXPECT_TRUE(link.RaiseRemote(0x5678, false, ""));
  EXPECT_EQ(owner.NextRaise(), (RaiseRequest{0x5678, false}));
  EXPECT_TRUE(link.RaiseRemote(0x1234, false, "sway-9f1c2e"));
  EXPECT_EQ(owner.NextRaise(), (RaiseRequest{0x1234, false, "sway-9f1c2e"}));

  // The owner's Stop takes its socket away; asking then finds nothing.
  EXPECT_EQ(owner.Finish(), 0);
  EXPECT_FALSE(IsSocketFile(socketPath()));
  EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), std::nullopt);
}

TEST_F(InstanceLinkTest, SocketOfADeadProcessIsReplaced) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t dead = Spawn([&] {
    SocketLink link;
    if (link.Start({}) != StartResult::kOwner) return 1;
    (void)!write(ready[1], "r", 1);
    pause();
    return 0;
  });
  char byte = 0;
  ASSERT_TRUE(ReadWithin(ready[0], &byte, 1, 5000));
  kill(dead, SIGKILL);
  ASSERT_EQ(WaitExit(dead), 128 + SIGKILL);
  ASSERT_TRUE(IsSocketFile(socketPath())) << "the killed owner left its socket";

  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOwner);
  link.Publish(kMainWindows);
  pid_t client = Spawn([] {
    SocketLink other;
    if (other.Start({}) != StartResult::kOtherOwner) return 1;
    return other.FindRemote(u"QUENDA", u"Tarnel") == 0x1234u ? 0 : 2;
  });
  EXPECT_EQ(WaitExit(client), 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(InstanceLinkTest, HungOwnerDoesNotHangTheClient) {
  struct Case {
    const char* name;
    bool stopped;  // a real owner stopped by a signal, else a listener that never answers
  };
  for (const Case& c : {Case{"accepts and never answers", false}, Case{"stopped owner", true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(runtimeDir_ + "/tarnel");
    std::optional<OwnerProcess> owner;
    pid_t mute = 0;
    if (c.stopped) {
      owner.emplace(kMainWindows);
      ASSERT_TRUE(owner->ready());
      ASSERT_EQ(kill(owner->pid(), SIGSTOP), 0);
      int status = 0;  // the stop takes effect later than kill returns
      ASSERT_EQ(waitpid(owner->pid(), &status, WUNTRACED), owner->pid());
      ASSERT_TRUE(WIFSTOPPED(status));
    } else {
      ASSERT_EQ(mkdir((runtimeDir_ + "/tarnel").c_str(), 0700), 0);
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      mute = Spawn([&] {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
          return 1;
        (void)!write(ready[1], "r", 1);
        std::vector<int> held;
        for (;;) {
          int client = accept(fd, nullptr, nullptr);
          char request[64];
          if (client >= 0 && read(client, request, sizeof request) >= 0) held.push_back(client);
        }
      });
      char byte = 0;
      ASSERT_TRUE(ReadWithin(ready[0], &byte, 1, 5000));
      close(ready[0]);
      close(ready[1]);
    }

    SocketLink link;
    ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);
    auto start = Clock::now();
    EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), std::nullopt);
    EXPECT_FALSE(link.RaiseRemote(0x1234, true, ""));
    auto elapsed = Clock::now() - start;
    // Two questions, each given up after about the answer timeout.
    EXPECT_GE(elapsed, 2 * SocketLink::kAnswerTimeout - std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, 2 * SocketLink::kAnswerTimeout + std::chrono::milliseconds(500));

    if (c.stopped) {
      // Woken again, the owner answers as before.
      ASSERT_EQ(kill(owner->pid(), SIGCONT), 0);
      EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), 0x1234u);
      EXPECT_EQ(owner->Finish(), 0);
    } else {
      kill(mute, SIGKILL);
      WaitExit(mute);
    }
  }
}

TEST_F(InstanceLinkTest, GarbageOnTheSocketIsDroppedAndTheOwnerLivesOn) {
  OwnerProcess owner(kMainWindows);
  ASSERT_TRUE(owner.ready());
  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);

  struct Case {
    const char* name;
    std::string bytes;
    bool whole;     // the owner can judge it without waiting for more
    bool answered;  // only the well-formed request gets an answer
  };
  const Case cases[] = {
      {"well-formed find", Frame(kFindMain), true, true},
      {"nothing at all", "", false, false},
      {"half a header", std::string("\x05\x00", 2), false, false},
      {"payload cut short", Little(kFindMain.size() + 5, 4) + kFindMain, false, false},
      {"empty payload", Frame(""), true, false},
      {"payload of one byte", Frame("\x01"), true, false},
      {"size beyond the limit", "\xFF\xFF\xFF\xFF" + kFindMain, true, false},
      {"another version", Frame("\x02" + kFindMain.substr(1)), true, false},
      {"unknown operation", Frame(std::string("\x01\x07", 2)), true, false},
      {"an answer as a request", Frame(std::string("\x01\x81\x01", 3) + Little(1, 8)), true, false},
      {"text longer than the payload", Frame(std::string("\x01\x01", 2) + Little(40, 2) + "QUENDA"), true,
       false},
      {"bytes after the title", Frame(kFindMain + "x"), true, false},
      {"overlong UTF-8", Frame(FindPayload("\xC0\xAF", "Tarnel")), true, false},
      {"UTF-8 of a surrogate", Frame(FindPayload("\xED\xA0\x80", "Tarnel")), true, false},
      {"UTF-8 cut in a character", Frame(FindPayload("\xE3\x82", "Tarnel")), true, false},
      {"raise with a flag of 2", Frame(std::string("\x01\x02", 2) + Little(0x1234, 8) + "\x02"), true, false},
      {"raise without its flag", Frame(std::string("\x01\x02", 2) + Little(0x1234, 8)), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectRaw(link.SocketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    if (!c.whole) shutdown(fd, SHUT_WR);
    // Well before the owner's own timeout, so that it is the bytes that decide.
    std::optional<std::string> reply = ReadUntilClosed(fd, 500);
    close(fd);
    ASSERT_TRUE(reply.has_value()) << "the owner kept the connection open";
    if (c.answered) {
      EXPECT_EQ(*reply, Frame(std::string("\x01\x81\x01", 3) + Little(0x1234, 8)));
    } else {
      EXPECT_EQ(*reply, "");
    }
  }

  // Random payloads behind a valid header: dropped or answered, never fatal.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string payload(random() % 40, '\0');
    for (char& b : payload) b = static_cast<char>(random());
    if (!payload.empty()) payload[0] = '\x01';
    int fd = ConnectRaw(link.SocketPath());
    ASSERT_GE(fd, 0);
    std::string frame = Frame(payload);
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    shutdown(fd, SHUT_WR);
    ASSERT_TRUE(ReadUntilClosed(fd, 3000).has_value());
    close(fd);
  }

  // A client that stalls inside its request holds nobody else up, and the
  // owner lets it go after its own timeout.
  int stalled = ConnectRaw(link.SocketPath());
  ASSERT_GE(stalled, 0);
  std::string partial = Frame(kFindMain).substr(0, 7);
  ASSERT_EQ(send(stalled, partial.data(), partial.size(), MSG_NOSIGNAL), 7);
  auto start = Clock::now();
  EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), 0x1234u);
  // Held up, the answer would come only after the owner's timeout with the
  // stalled client; a loaded machine may take a while, but never that long.
  EXPECT_LT(Clock::now() - start, SocketLink::kAnswerTimeout - std::chrono::milliseconds(100));
  std::optional<std::string> reply = ReadUntilClosed(stalled, 3000);
  close(stalled);
  EXPECT_EQ(reply, std::string());

  EXPECT_EQ(owner.Finish(), 0);
}

// ---- One process ------------------------------------------------------------------

TEST_F(InstanceLinkTest, OnlyAnExactMatchIsFound) {
  SocketLink owner;
  ASSERT_EQ(owner.Start({}), StartResult::kOwner);
  owner.Publish(kMainWindows);
  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);

  struct Case {
    const char* name;
    std::u16string className, title;
    std::optional<uint64_t> found;
  };
  const Case cases[] = {
      {"exact", u"QUENDA", u"Tarnel", 0x1234},
      {"another class", u"QUENDB", u"Tarnel", std::nullopt},
      {"title in another case", u"QUENDA", u"tarnel", std::nullopt},
      {"title cut short", u"QUENDA", u"Tarne", std::nullopt},
      {"title with more after it", u"QUENDA", u"Tarnel ", std::nullopt},
      {"class and title swapped", u"Tarnel", u"QUENDA", std::nullopt},
      {"class of one window, title of another", u"QUENDA", u"スコア入力", std::nullopt},
      {"both empty", u"", u"", std::nullopt},
      {"title with a lone surrogate", u"QUENDA", std::u16string(u"Tarnel") + char16_t(0xD800), std::nullopt},
      {"title beyond the frame limit", u"QUENDA", std::u16string(4000, u'ス'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link.FindRemote(c.className, c.title), c.found);
  }

  // The owner never asks itself, and a link not started asks nobody.
  EXPECT_EQ(owner.FindRemote(u"QUENDA", u"Tarnel"), std::nullopt);
  SocketLink idle;
  EXPECT_EQ(idle.FindRemote(u"QUENDA", u"Tarnel"), std::nullopt);
  EXPECT_FALSE(idle.RaiseRemote(0x1234, false, ""));

  // A new list replaces the old one as a whole.
  owner.Publish({{0x42, u"QUENDA", u"Tarnel - 2"}});
  EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel"), std::nullopt);
  EXPECT_EQ(link.FindRemote(u"QUENDA", u"Tarnel - 2"), 0x42u);
  EXPECT_FALSE(link.RaiseRemote(0x1234, false, ""));
  EXPECT_TRUE(owner.TakeRaiseRequests().empty());
}

TEST_F(InstanceLinkTest, RaiseIsQueuedAndWakesTheOwner) {
  std::atomic<int> wakes{0};
  SocketLink owner;
  ASSERT_EQ(owner.Start([&] { ++wakes; }), StartResult::kOwner);
  owner.Publish(kMainWindows);
  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);

  EXPECT_TRUE(link.RaiseRemote(0x5678, true, ""));
  EXPECT_TRUE(link.RaiseRemote(0x1234, false, ""));
  EXPECT_FALSE(link.RaiseRemote(0x9999, true, ""));
  EXPECT_EQ(wakes.load(), 2);
  std::vector<RaiseRequest> expected = {{0x5678, true}, {0x1234, false}};
  EXPECT_EQ(owner.TakeRaiseRequests(), expected);
  EXPECT_TRUE(owner.TakeRaiseRequests().empty());
}

// A raise carries the asking start's activation token to the owner only
// when it is one: 1 to 255 bytes of printable ASCII without the space.
// Anything else goes as no token, and the raise itself still goes.
TEST_F(InstanceLinkTest, ARaiseCarriesItsTokenOnlyWhenItIsOne) {
  SocketLink owner;
  ASSERT_EQ(owner.Start({}), StartResult::kOwner);
  owner.Publish(kMainWindows);
  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);

  struct Case {
    const char* name;
    std::string sent;
    std::string arrives;
  };
  const Case cases[] = {
      {"no token", "", ""},
      {"a compositor's token", "f3a9c1d0e2b84c7f9a6d5e4c3b2a1908", "f3a9c1d0e2b84c7f9a6d5e4c3b2a1908"},
      {"a startup id", "gnome-shell-2741-host-tarnel-0_TIME123456",
       "gnome-shell-2741-host-tarnel-0_TIME123456"},
      {"the longest token", std::string(255, '~'), std::string(255, '~')},
      {"a byte too long", std::string(256, 'x'), ""},
      {"far too long", std::string(100000, 'x'), ""},
      {"a control character", "abc\x1b[2Jdef", ""},
      {"a line break", "abc\ndef", ""},
      {"a space", "abc def", ""},
      {"a byte beyond ASCII", "caf\xC3\xA9", ""},
      {"the delete character", "abc\x7f", ""},
      {"a NUL inside", std::string("ab\0cd", 5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(link.RaiseRemote(0x1234, true, c.sent));
    std::vector<RaiseRequest> expected = {{0x1234, true, c.arrives}};
    EXPECT_EQ(owner.TakeRaiseRequests(), expected);
  }
}

// The owner's side of the raise with a token, in bytes written by hand: a
// token that is not one drops the request, as any other malformed request.
TEST_F(InstanceLinkTest, ARaiseWithATokenIsTakenOnlyWhenWellFormed) {
  SocketLink owner;
  ASSERT_EQ(owner.Start({}), StartResult::kOwner);
  owner.Publish(kMainWindows);

  const std::string raise = std::string("\x01\x03", 2) + Little(0x1234, 8) + "\x01";
  const std::string accepted = Frame(std::string("\x01\x82\x01", 3));
  struct Case {
    const char* name;
    std::string payload;
    std::string reply;                      // empty: dropped unanswered
    std::optional<RaiseRequest> requested;  // what the owner queued
  };
  const std::vector<Case> cases = {
      {"a raise from before tokens", std::string("\x01\x02", 2) + Little(0x1234, 8) + std::string(1, '\0'),
       accepted, RaiseRequest{0x1234, false, ""}},
      {"a raise with a token", raise + "\x06" + "tok-42", accepted, RaiseRequest{0x1234, true, "tok-42"}},
      {"the longest token", raise + "\xFF" + std::string(255, '!'), accepted,
       RaiseRequest{0x1234, true, std::string(255, '!')}},
      {"a window the owner does not have",
       std::string("\x01\x03", 2) + Little(0x9999, 8) + std::string("\x00\x03", 2) + "abc",
       Frame(std::string("\x01\x82\x00", 3)), std::nullopt},
      {"no token at all", raise, "", std::nullopt},
      {"a token of no bytes", raise + std::string(1, '\0'), "", std::nullopt},
      {"a token longer than the payload", raise + "\x0A" + "abc", "", std::nullopt},
      {"bytes after the token", raise + "\x03" + "abcd", "", std::nullopt},
      {"a control character", raise + "\x05" + "ab\x1b" + "cd", "", std::nullopt},
      {"a space", raise + "\x05" + "ab cd", "", std::nullopt},
      {"a NUL", raise + "\x05" + std::string("ab\0cd", 5), "", std::nullopt},
      {"a byte beyond ASCII", raise + "\x05" + "ab\xC3\xA9" + "c", "", std::nullopt},
      {"a flag of 2", std::string("\x01\x03", 2) + Little(0x1234, 8) + "\x02\x03" + "abc", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = ConnectRaw(owner.SocketPath());
    ASSERT_GE(fd, 0);
    std::string frame = Frame(c.payload);
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    std::optional<std::string> reply = ReadUntilClosed(fd, 3000);
    close(fd);
    ASSERT_TRUE(reply.has_value()) << "the owner kept the connection open";
    EXPECT_EQ(*reply, c.reply);
    std::vector<RaiseRequest> expected;
    if (c.requested) expected.push_back(*c.requested);
    EXPECT_EQ(owner.TakeRaiseRequests(), expected);
  }
}

// A running copy from before tokens (after an upgrade, say) drops a raise
// with a token unanswered: the new start asks again without it, and the
// window comes up all the same.
TEST_F(InstanceLinkTest, AnOwnerFromBeforeTokensIsAskedAgainWithoutTheToken) {
  ASSERT_EQ(mkdir((runtimeDir_ + "/tarnel").c_str(), 0700), 0);
  int ready[2], report[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(report), 0);
  pid_t old = Spawn([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) return 1;
    (void)!write(ready[1], "r", 1);
    for (;;) {
      int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      char header[4];
      std::string payload;
      if (ReadWithin(client, header, 4, 3000)) {
        payload.resize(static_cast<uint8_t>(header[0]));
        if (ReadWithin(client, payload.data(), payload.size(), 3000) && payload.size() >= 2) {
          (void)!write(report[1], &payload[1], 1);  // the operation
          std::string answer = Frame(std::string("\x01\x82\x01", 3));
          if (payload[1] == '\x02') (void)!write(client, answer.data(), answer.size());
        }
      }
      close(client);  // unanswered, all but the raise it knows
    }
  });
  char byte = 0;
  ASSERT_TRUE(ReadWithin(ready[0], &byte, 1, 5000));

  SocketLink link;
  ASSERT_EQ(link.Start({}), StartResult::kOtherOwner);
  EXPECT_TRUE(link.RaiseRemote(0x1234, true, "tok-42"));
  char ops[2] = {};
  EXPECT_TRUE(ReadWithin(report[0], ops, 2, 3000));
  EXPECT_EQ(std::string(ops, 2), "\x03\x02") << "not asked with the token, then without";

  kill(old, SIGKILL);
  WaitExit(old);
  for (int fd : {ready[0], ready[1], report[0], report[1]}) close(fd);
}

TEST_F(InstanceLinkTest, SocketAndFolderAreForTheUserOnly) {
  mode_t previous = umask(0);  // the modes must not depend on the umask
  SocketLink owner;
  StartResult result = owner.Start({});
  umask(previous);
  ASSERT_EQ(result, StartResult::kOwner);
  EXPECT_EQ(owner.SocketPath(), socketPath());

  struct Case {
    const char* name;
    std::string path;
    mode_t type, mode;
  };
  const Case cases[] = {
      {"folder", runtimeDir_ + "/tarnel", S_IFDIR, 0700},
      {"socket", socketPath(), S_IFSOCK, 0600},
      {"lock file", runtimeDir_ + "/tarnel/instance.lock", S_IFREG, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st {};
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, geteuid());
  }
}

// What a link's Start wrote on its warnings, and the stream it writes to.
class Warnings {
 public:
  Warnings() : stream_(open_memstream(&text_, &size_)) {}
  ~Warnings() {
    std::fclose(stream_);
    std::free(text_);
  }
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  std::FILE* stream() { return stream_; }
  std::string Text() {
    std::fflush(stream_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

// Something other than this user's private folder at the folder's name is
// left as it is, said in one line, and passed over for the next of the
// fallback names that every copy tries in the same order, so that a second
// copy still finds the first; with every name taken there is no link.
TEST_F(InstanceLinkTest, AFolderNameTakenGivesWayToTheNextNameOrNoLink) {
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* name;
    bool xdg;          // XDG_RUNTIME_DIR set, else only TMPDIR
    std::string kind;  // what stands at the folder's name (and the taken fallbacks) beforehand
    int taken;         // how many of the names, the first one on, have it
    StartResult result;
    std::string note;  // in the line Start prints; empty: it prints nothing
  };
  const std::string passed = ", not a private folder of this user; the single-instance socket is in ";
  const Case cases[] = {
      {"missing under XDG_RUNTIME_DIR", true, "none", 0, StartResult::kOwner, ""},
      {"missing under TMPDIR", false, "none", 0, StartResult::kOwner, ""},
      {"private folder already there", true, "private", 1, StartResult::kOwner, ""},
      {"link to a private folder", true, "link", 1, StartResult::kOwner, " is a link" + passed},
      {"link to a private folder under TMPDIR", false, "link", 1, StartResult::kOwner, " is a link" + passed},
      {"open to the group", true, "group", 1, StartResult::kOwner, " is open to other users" + passed},
      {"open to others", false, "others", 1, StartResult::kOwner, " is open to other users" + passed},
      {"made beforehand with mode 0755 under TMPDIR", false, "0755", 1, StartResult::kOwner,
       " is open to other users" + passed},
      {"a private file in its place", true, "file", 1, StartResult::kOwner, " is not a folder" + passed},
      {"a file under TMPDIR", false, "file", 1, StartResult::kOwner, " is not a folder" + passed},
      {"owned by another user", false, "foreign", 1, StartResult::kOwner,
       " belongs to another user" + passed},
      {"the name and two fallbacks taken", false, "link", 3, StartResult::kOwner, " is a link" + passed},
      {"every name taken", false, "link", 4, StartResult::kUnavailable,
       " is a link, and none of its 3 fallback names is a private folder of this user either; running "
       "without the single-instance socket, so another start opens another window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == "foreign" && geteuid() != 0) continue;  // only root can give a folder away
    std::string base = runtimeDir_ + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    if (c.xdg) {
      setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
      setenv("TMPDIR", base.c_str(), 1);
    }
    const std::string first = base + (c.xdg ? "/tarnel" : "/tarnel-" + uid);
    auto nameAt = [&](int i) { return i == 0 ? first : first + "." + std::to_string(i); };
    const std::string target = base + "/elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    std::vector<struct stat> before;
    for (int i = 0; i < c.taken; ++i) {
      const std::string folder = nameAt(i);
      if (c.kind == "link") {
        ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
      } else if (c.kind == "file") {
        std::FILE* file = std::fopen(folder.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        ASSERT_EQ(chmod(folder.c_str(), 0600), 0);  // private, but not a folder
      } else {
        mode_t mode = c.kind == "group" ? 0750 : c.kind == "others" ? 0701 : c.kind == "0755" ? 0755 : 0700;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        if (c.kind == "foreign") {
          ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
      }
      before.emplace_back();
      lstat(folder.c_str(), &before.back());
    }
    // The folder the link takes: the first name when it was free or this
    // user's private folder, else the first fallback left free.
    const std::string used = nameAt(c.kind == "private" ? 0 : c.taken);

    Warnings warnings;
    SocketLink link(warnings.stream());
    ASSERT_EQ(link.Start({}), c.result);
    EXPECT_EQ(link.OwnsSocket(), c.result == StartResult::kOwner);
    std::string note = c.note.empty() ? "" : "tarnel: " + first + c.note;
    if (c.result == StartResult::kOwner && !c.note.empty()) note += used;
    EXPECT_EQ(warnings.Text(), note.empty() ? "" : note + "\n");
    if (c.result == StartResult::kOwner) {
      EXPECT_EQ(link.SocketPath(), used + "/instance.sock");
      EXPECT_TRUE(IsSocketFile(used + "/instance.sock"));
      // A second copy walks the same names and finds the first.
      SocketLink second(nullptr);
      EXPECT_EQ(second.Start({}), StartResult::kOtherOwner);
      EXPECT_EQ(second.SocketPath(), link.SocketPath());
    }
    // Nothing was made in a taken name or through it, and each was left as
    // it was.
    EXPECT_FALSE(std::filesystem::exists(target + "/instance.sock"));
    EXPECT_FALSE(std::filesystem::exists(target + "/instance.lock"));
    for (int i = 0; i < c.taken && c.kind != "private"; ++i) {
      SCOPED_TRACE(nameAt(i));
      EXPECT_FALSE(IsSocketFile(nameAt(i) + "/instance.sock"));
      struct stat after {};
      lstat(nameAt(i).c_str(), &after);
      EXPECT_EQ(after.st_mode, before[static_cast<size_t>(i)].st_mode);
      EXPECT_EQ(after.st_uid, before[static_cast<size_t>(i)].st_uid);
    }
    link.Stop();
    unsetenv("TMPDIR");
  }
}

// A runtime folder whose name is too long for a socket's path gives way to
// a short private folder under TMPDIR, one per runtime folder: the copies
// of one session still find each other, and those of another do not.
TEST_F(InstanceLinkTest, ARuntimeFolderTooLongForASocketGivesWayToAShortOne) {
  const std::string uid = std::to_string(geteuid());
  std::string longRuntime = runtimeDir_ + "/" + std::string(100, 'r');
  std::string otherRuntime = runtimeDir_ + "/" + std::string(100, 's');
  ASSERT_EQ(mkdir(longRuntime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(otherRuntime.c_str(), 0700), 0);
  ASSERT_GE((longRuntime + "/tarnel/instance.sock").size(), sizeof(sockaddr_un::sun_path));
  setenv("TMPDIR", runtimeDir_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", longRuntime.c_str(), 1);

  SocketLink owner;
  ASSERT_EQ(owner.Start({}), StartResult::kOwner);
  owner.Publish({{7, u"QUENDA", u"Tarnel"}});
  const std::string socket = owner.SocketPath();
  EXPECT_EQ(socket.rfind(runtimeDir_ + "/tarnel-" + uid + "-", 0), 0u) << socket;
  EXPECT_LT(socket.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_TRUE(IsSocketFile(socket));
  struct stat folder {};
  ASSERT_EQ(lstat(socket.substr(0, socket.rfind('/')).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  SocketLink sameSession;
  ASSERT_EQ(sameSession.Start({}), StartResult::kOtherOwner);
  EXPECT_EQ(sameSession.FindRemote(u"QUENDA", u"Tarnel"), 7u);

  setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
  SocketLink otherSession;
  ASSERT_EQ(otherSession.Start({}), StartResult::kOwner);
  EXPECT_NE(otherSession.SocketPath(), socket);
  otherSession.Stop();
  sameSession.Stop();
  owner.Stop();
  unsetenv("TMPDIR");
}

TEST_F(InstanceLinkTest, OnlyTheOwnerRemovesTheSocketAndOnlyItsOwn) {
  SocketLink first;
  ASSERT_EQ(first.Start({}), StartResult::kOwner);
  first.Publish({{1, u"QUENDA", u"Tarnel"}});

  // A client's Stop leaves the owner's socket alone.
  {
    SocketLink client;
    ASSERT_EQ(client.Start({}), StartResult::kOtherOwner);
    client.Stop();
  }
  SocketLink asker;
  ASSERT_EQ(asker.Start({}), StartResult::kOtherOwner);
  EXPECT_EQ(asker.FindRemote(u"QUENDA", u"Tarnel"), 1u);

  // Someone took the first owner's socket away and a second owner made a
  // new one: the first owner's Stop must leave that one in place.
  ASSERT_EQ(unlink(first.SocketPath().c_str()), 0);
  SocketLink second;
  ASSERT_EQ(second.Start({}), StartResult::kOwner);
  second.Publish({{2, u"QUENDA", u"Tarnel"}});
  first.Stop();
  EXPECT_TRUE(IsSocketFile(socketPath()));
  EXPECT_EQ(asker.FindRemote(u"QUENDA", u"Tarnel"), 2u);

  second.Stop();
  EXPECT_FALSE(IsSocketFile(socketPath()));
}

TEST_F(InstanceLinkTest, TheHostsLinkIsTheSocket) {
  std::unique_ptr<host::InstanceLink> owner = host::CreateInstanceLink();
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(owner->Start({}), StartResult::kOwner);
  EXPECT_TRUE(IsSocketFile(socketPath()));
  owner->Publish({{3, u"QUENDA", u"Tarnel"}});
  SocketLink asker;
  ASSERT_EQ(asker.Start({}), StartResult::kOtherOwner);
  EXPECT_EQ(asker.FindRemote(u"QUENDA", u"Tarnel"), 3u);
  owner->Stop();
  EXPECT_FALSE(IsSocketFile(socketPath()));
}

TEST_F(InstanceLinkTest, AnotherUserIsNotServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SocketLink owner;
  ASSERT_EQ(owner.Start({}), StartResult::kOwner);
  owner.Publish(kMainWindows);
  // Open the way to the socket, so that only the peer check stands between.
  ASSERT_EQ(chmod(runtimeDir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((runtimeDir_ + "/tarnel").c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath().c_str(), 0666), 0);

  auto ask = [this]() -> int {
    int fd = ConnectRaw(socketPath());
    if (fd < 0) return 1;
    // The owner may drop a stranger before the request is out, so a failed
    // send is no failure here: what counts is whether an answer comes.
    std::string request = Frame(kFindMain);
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::optional<std::string> reply = ReadUntilClosed(fd, 3000);
    close(fd);
    if (!reply) return 3;
    return reply->empty() ? 10 : 11;  // 10: dropped, 11: answered
  };
  EXPECT_EQ(WaitExit(Spawn(ask)), 11);  // the same user, as a control
  EXPECT_EQ(WaitExit(Spawn([&] { return setgid(65534) == 0 && setuid(65534) == 0 ? ask() : 4; })), 10);
}

}  // namespace
