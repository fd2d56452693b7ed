// The state of a socket link, shared by its start and stop
// (socket_link.cpp), the owner's side (link_owner.cpp) and the caller's side
// (link_caller.cpp).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/socket/socket_io.h"
#include "host/socket/socket_link.h"

namespace host {

struct SocketLink::Impl {
  bool started = false;
  StartResult result = StartResult::kUnavailable;
  std::FILE* warnings = nullptr;  // where Start says why the link is not as it should be
  std::string socketPath;
  socket_link::UniqueFd folderFd;  // the private folder, checked; the lock and socket are in it

  // The owner's side.
  socket_link::UniqueFd listenFd;
  socket_link::UniqueFd stopRead, stopWrite;  // a byte on this pipe ends the listener
  dev_t socketDevice = 0;
  ino_t socketInode = 0;
  std::thread listener;
  std::function<void()> wake;

  std::mutex mutex;  // guards windows and raises
  std::vector<PublishedWindow> windows;
  std::vector<RaiseRequest> raises;

  // Finds the private folder, takes the socket or finds its owner, and
  // starts the listener; `*note` says what went wrong on the way, or why
  // the folder's first name was passed over.
  StartResult Take(std::function<void()> wakeHook, std::string* note);

  // The caller's side: sends one request frame to the owner and answers its
  // answer's payload; nullopt when this process is not a client or no whole
  // answer came in time, with `*dropped` true when the owner closed the
  // connection without an answer before the time was up.
  std::optional<std::string> Ask(std::string request, bool* dropped = nullptr) const;
  // The owner's listener thread, and its answer to one request payload.
  void Listen();
  std::optional<std::string> Answer(std::string_view payload);
};

}  // namespace host
