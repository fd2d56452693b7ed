// One running copy per user session: the link between copies of the program.
//
// The first copy to start owns a per-user stream socket and answers two
// questions on it from a listener thread: "which of your top-level windows
// has exactly this class and title?" and "raise this window". A later copy
// asks those questions instead of creating its own window, which is how the
// program's FindWindowW and SetForegroundWindow reach a window of another
// process.
//
// The socket lives in a private folder: $XDG_RUNTIME_DIR/tarnel, or
// ${TMPDIR:-/tmp}/tarnel-<uid> when XDG_RUNTIME_DIR is unset. The folder must
// be a real folder (not a link) owned by this user with no access for
// anybody else, or the link refuses to start. The socket and its lock file
// are readable and writable by the user only, and both ends check with
// SO_PEERCRED that the other end is the same user.
//
// The listener never touches windows: a raise request is queued, `wake` is
// called from the listener thread, and the UI thread takes the queue with
// TakeRaiseRequests.
//
// A process that forks must not use or destroy a link it inherited from its
// parent; the child ends with _exit or exec.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A top-level window as other copies see it. The id is opaque to the link:
// the windowing code puts its own handle value there and gets it back in a
// RaiseRequest.
struct PublishedWindow {
  uint64_t id = 0;
  std::u16string className;
  std::u16string title;
};

// Another copy asked this one to bring a window to the front; `withOwned`
// asks for the windows it owns (an open dialog) as well.
struct RaiseRequest {
  uint64_t id = 0;
  bool withOwned = false;

  bool operator==(const RaiseRequest&) const = default;
};

class InstanceLink {
 public:
  enum class StartResult {
    kOwner,        // this process owns the socket and answers on it
    kOtherOwner,   // a live process owns the socket; this one is only a client
    kUnavailable,  // no usable socket (unsafe folder, path too long, ...)
  };

  // How long a client waits for the whole answer, and how long the owner
  // waits for a whole request. A hung copy must not hang a new start.
  static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

  InstanceLink();
  ~InstanceLink();
  InstanceLink(const InstanceLink&) = delete;
  InstanceLink& operator=(const InstanceLink&) = delete;

  // Takes the socket when nobody answers on it (a socket left by a dead
  // process is replaced) and starts the listener; otherwise becomes a
  // client of the process that answers. Until Stop, a second call answers
  // the first call's result. `wake` may be empty.
  StartResult Start(std::function<void()> wake);

  // Stops the listener and removes the socket, but only when this process
  // still owns it. Safe to call more than once; the destructor calls it.
  void Stop();

  bool OwnsSocket() const;

  // The socket's path once Start found a usable folder; empty otherwise.
  const std::string& SocketPath() const;

  // Replaces the whole list of this process's top-level windows. Callable
  // from any thread, before or after Start; the listener answers from the
  // latest list.
  void Publish(std::vector<PublishedWindow> windows);

  // Asks the owner of the socket, when that is another process, for a
  // published window with exactly this class and title. nullopt when there
  // is none, when there is no other owner, or when no answer came within
  // kAnswerTimeout. Text that is not valid UTF-16 matches nothing.
  std::optional<uint64_t> FindRemote(std::u16string_view className, std::u16string_view title) const;

  // Asks the owner to raise one of its published windows. True when the
  // owner accepted the request (the id is one of its windows).
  bool RaiseRemote(uint64_t id, bool withOwned) const;

  // The raise requests that arrived since the last call, oldest first.
  std::vector<RaiseRequest> TakeRaiseRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
