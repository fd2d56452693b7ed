// The signals that close the program from outside (SIGTERM, SIGINT,
// SIGHUP): blocked in every thread and taken by one thread of their own,
// which hands each to the screen, so that a signal becomes a close event
// that the program's own loop answers (the exit question), never an end in
// the middle of its work.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace host {

// Blocks the close signals in the calling thread, and so in every thread
// it makes after.
void BlockCloseSignals();

class CloseSignalThread {
 public:
  CloseSignalThread() = default;
  CloseSignalThread(const CloseSignalThread&) = delete;
  CloseSignalThread& operator=(const CloseSignalThread&) = delete;
  ~CloseSignalThread() { Stop(); }

  // Blocks the close signals here and starts the thread, which calls
  // `onSignal` on itself for each signal that comes.
  void Start(std::function<void()> onSignal);
  // Ends the thread, once `onSignal` is done; nothing is called after.
  void Stop();

 private:
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace host
