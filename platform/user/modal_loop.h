// Nested modal loops (dialogs, message boxes, popup menus) and the stack
// of those open. While a loop runs, its owner is disabled (it still
// paints), so input reaches only the modal window; the loop ends when its
// window asks for it, or at a WM_QUIT, which it passes on to the loop
// outside it. Whatever needs to know what is open (a close from outside,
// SetForegroundWindow, the soft keys) asks the stack.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

namespace user {

struct Window;

class ModalLoop {
 public:
  // Registers the loop and disables `owner` (may be null: a popup menu
  // leaves its owner enabled and only takes the input) until the loop goes.
  ModalLoop(Window* window, Window* owner);
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Takes and handles messages until End() or a WM_QUIT. `filter` sees each
  // message first and answers true when it has handled it (the dialog
  // keyboard, a popup's keys); the others are translated and dispatched.
  void Run(const std::function<bool(const MSG&)>& filter);
  void End() { ended_ = true; }
  bool Ended() const { return ended_; }
  // Whether the loop ended at a WM_QUIT (posted again for the outer loop).
  bool EndedByQuit() const { return quit_; }

  // The windows, or null once destroyed.
  Window* window() const;
  Window* owner() const;

 private:
  HWND window_;
  HWND owner_;
  bool ownerWasEnabled_ = false;
  bool ended_ = false;
  bool quit_ = false;
  int quitCode_ = 0;
};

// The open loops, outermost first.
const std::vector<ModalLoop*>& ModalStack();
ModalLoop* TopModal();
// The window the user is in now: the innermost modal window, else null.
Window* TopModalWindow();
// The loop that runs for this window, if any.
ModalLoop* ModalLoopOf(const Window* window);

// Activates a window and raises the host's window. With `withOwned`, or
// while a modal loop runs over the window, the innermost open modal window
// that it owns comes to the front instead. `activationToken` is the one a
// raise from another start brought (host::Screen::Raise).
void BringToFront(Window* window, bool withOwned, std::string_view activationToken = {});

}  // namespace user
