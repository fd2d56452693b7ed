// The thread's message queue: sent messages call the procedure at once,
// posted ones wait in order. When nothing is posted the quit message comes
// next, then paints; only then does the loop present the screen and wait
// on the host, so an idle program sleeps in the host's wait.
#include "user/message_queue.h"

#include <algorithm>
#include <cassert>
#include <deque>

#include "host/screen.h"
#include "user/desktop.h"
#include "user/input.h"
#include "user/painting.h"
#include "user/window.h"

namespace user {

namespace {

struct Queue {
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  bool keyDown[256] = {};
};

Queue& Q() {
  static Queue queue;
  return queue;
}

// Key state follows the key messages as they are taken from the queue, so
// that it answers for the moment of the message being handled.
void TrackKeyState(const MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
    Q().keyDown[msg.wParam & 0xFF] = msg.message == WM_KEYDOWN;
}

bool PopPosted(MSG* msg) {
  Queue& q = Q();
  if (q.posted.empty()) return false;
  *msg = q.posted.front();
  q.posted.pop_front();
  TrackKeyState(*msg);
  return true;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  if (host::Screen* screen = CurrentScreen()) msg.time = screen->NowMilliseconds();
  return msg;
}

}  // namespace

LRESULT Send(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window || window->destroyed || !window->proc) return 0;
  ++window->callsRunning;
  LRESULT result = window->proc(window->handle, message, wParam, lParam);
  --window->callsRunning;
  FreeIfUnused(window);
  return result;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Q().posted.push_back(MakeMessage(window, message, wParam, lParam));
}

void PostNext(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Q().posted.push_front(MakeMessage(window, message, wParam, lParam));
}

void PostQuit(int exitCode) {
  Q().quitPosted = true;
  Q().quitCode = exitCode;
}

void ResetQueue() { Q() = Queue{}; }

bool KeyIsDown(int virtualKey) { return Q().keyDown[virtualKey & 0xFF]; }

bool TakeMessage(MSG* msg, PumpWait wait) {
  Queue& q = Q();
  for (;;) {
    if (PopPosted(msg)) {
      return true;
    }
    if (q.quitPosted) {
      q.quitPosted = false;
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(q.quitCode);
      return true;
    }
    if (Window* window = NextWindowToPaint()) {
      *msg = MSG{};
      msg->hwnd = window->handle;
      msg->message = WM_PAINT;
      return true;
    }
    PresentIfDirty();
    if (!q.posted.empty() || q.quitPosted) continue;
    host::Screen* screen = CurrentScreen();
    assert(screen && "the message pump runs on a screen: Startup comes first");
    host::Event event;
    if (screen->WaitEvent(&event, wait == PumpWait::Block ? -1 : 0))
      HandleHostEvent(event);
    else if (wait == PumpWait::Poll)
      return false;
  }
}

bool NextMessage(MSG* msg) {
  TakeMessage(msg, PumpWait::Block);
  return msg->message != WM_QUIT;
}

void PumpUntilIdle() {
  // A quit message waits until the end, so that what is due still paints.
  Queue& q = Q();
  bool quit = q.quitPosted;
  int quitCode = q.quitCode;
  q.quitPosted = false;
  MSG msg;
  while (TakeMessage(&msg, PumpWait::Poll)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (quit) PostQuit(quitCode);
}

bool QuitPosted(int* exitCode) {
  if (exitCode) *exitCode = Q().quitCode;
  return Q().quitPosted;
}

}  // namespace user
