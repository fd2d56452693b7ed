// The link between copies of the program on a per-user stream socket.
//
// The first copy to start owns the socket and answers on it from a
// listener thread; a later copy connects to ask its questions.
//
// The socket lives in a private folder: $XDG_RUNTIME_DIR/tarnel, or
// ${TMPDIR:-/tmp}/tarnel-<uid> when XDG_RUNTIME_DIR is unset, or
// ${TMPDIR:-/tmp}/tarnel-<uid>-<hash of XDG_RUNTIME_DIR> when the runtime
// folder's name is too long for a socket's path. The folder must be a real
// folder (not a link) owned by this user with no access for anybody else;
// when something else has the name (another user's folder, a link, a
// file), the same name with ".1", ".2" or ".3" is tried in turn, the same
// in every copy, and without one the link refuses to start. Either is said
// on standard error. The socket and its lock file are readable and
// writable by the user only, and both ends check with SO_PEERCRED that the
// other end is the same user.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "host/instance_link.h"

namespace host {

class SocketLink final : public InstanceLink {
 public:
  // How long a client waits for the whole answer, and how long the owner
  // waits for a whole request. A hung copy must not hang a new start.
  static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

  // Start says on `warnings` in one line when the link's folder was not
  // the first one or the link cannot be had at all.
  explicit SocketLink(std::FILE* warnings = stderr);
  // Stops the link.
  ~SocketLink() override;
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // Takes the socket when nobody answers on it (a socket left by a dead
  // process is replaced) and starts the listener.
  StartResult Start(std::function<void()> wake) override;
  // Stops the listener and removes the socket, but only when this process
  // still owns it.
  void Stop() override;
  void Publish(std::vector<PublishedWindow> windows) override;
  // Gives up when no whole answer came within kAnswerTimeout.
  std::optional<uint64_t> FindRemote(std::u16string_view className, std::u16string_view title) const override;
  // An owner that drops a raise with a token unanswered (a copy from
  // before tokens) is asked again without it.
  bool RaiseRemote(uint64_t id, bool withOwned, std::string_view token) const override;
  std::vector<RaiseRequest> TakeRaiseRequests() override;

  bool OwnsSocket() const;

  // The socket's path once Start found a usable folder; empty otherwise.
  const std::string& SocketPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
