#include "host/close_signals.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace host {
namespace {

sigset_t CloseSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockCloseSignals() {
  sigset_t signals = CloseSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void CloseSignalThread::Start(std::function<void()> onSignal) {
  BlockCloseSignals();
  thread_ = std::thread([this, onSignal = std::move(onSignal)] {
    sigset_t signals = CloseSignals();
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) continue;
      if (stopping_) return;
      onSignal();
    }
  });
}

// The thread waits in sigwait; a signal sent to it alone, after the flag,
// ends its wait and then the thread.
void CloseSignalThread::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

}  // namespace host
