// One running copy per user session: the link between copies of the program.
//
// The first copy to start owns the link and answers two questions on it:
// "which of your top-level windows has exactly this class and title?" and
// "raise this window". A later copy asks those questions instead of
// creating its own window, which is how the program's FindWindowW and
// SetForegroundWindow reach a window of another process.
//
// The link never touches windows: a raise request is queued, `wake` is
// called (from a thread of the link's own), and the UI thread takes the
// queue with TakeRaiseRequests.
//
// The host's link is a per-user socket (host/socket/socket_link.h); the
// windowing code knows only this interface and CreateInstanceLink.
//
// A process that forks must not use or destroy a link it inherited from its
// parent; the child ends with _exit or exec.
#pragma once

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
// asks for the windows it owns (an open dialog) as well. `token` is the
// asking copy's activation token (host/activation_token.h), empty when it
// was started without one.
struct RaiseRequest {
  uint64_t id = 0;
  bool withOwned = false;
  std::string token = {};

  bool operator==(const RaiseRequest&) const = default;
};

class InstanceLink {
 public:
  enum class StartResult {
    kOwner,        // this process owns the link and answers on it
    kOtherOwner,   // a live process owns the link; this one only asks it
    kUnavailable,  // no usable link (unsafe folder, path too long, ...)
  };

  virtual ~InstanceLink() = default;

  // Takes the link when nobody answers on it (one left by a dead process is
  // replaced) and starts answering; otherwise becomes a client of the
  // process that answers. Until Stop, a second call answers the first
  // call's result. `wake` may be empty.
  virtual StartResult Start(std::function<void()> wake) = 0;

  // Stops answering and gives the link up, but only when this process still
  // owns it. Safe to call more than once.
  virtual void Stop() = 0;

  // Replaces the whole list of this process's top-level windows. Callable
  // from any thread, before or after Start; the owner answers from the
  // latest list.
  virtual void Publish(std::vector<PublishedWindow> windows) = 0;

  // Asks the owner of the link, when that is another process, for a
  // published window with exactly this class and title. nullopt when there
  // is none, when there is no other owner, or when no answer came in time.
  // Text that is not valid UTF-16 matches nothing.
  virtual std::optional<uint64_t> FindRemote(std::u16string_view className,
                                             std::u16string_view title) const = 0;

  // Asks the owner to raise one of its published windows, with this
  // start's activation token when it has one (empty: none; one that is not
  // a token goes as none). True when the owner accepted the request (the
  // id is one of its windows).
  virtual bool RaiseRemote(uint64_t id, bool withOwned, std::string_view token) const = 0;

  // The raise requests that arrived since the last call, oldest first.
  virtual std::vector<RaiseRequest> TakeRaiseRequests() = 0;
};

// The host's link between copies, not yet started.
std::unique_ptr<InstanceLink> CreateInstanceLink();

}  // namespace host
