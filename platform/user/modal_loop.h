// Nested modal loops (dialogs, message boxes, popup menus) and the stack
// of those open. While a loop runs, its owner is disabled (it still
// paints), so input reaches only the modal window; the loop ends when its
// window asks for it, or at a WM_QUIT, which it passes on to the loop
// outside it. Whatever needs to know what is open (a close from outside,
// SetForegroundWindow, the soft keys) asks the stack.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace user {

struct Window;

enum class ModalKind : uint8_t { Dialog, MessageBox, PopupMenu };

class ModalLoop {
 public:
  // Registers the loop and disables `owner` (may be null) until the loop
  // goes. A popup menu leaves its owner enabled: it only takes the input.
  ModalLoop(ModalKind kind, Window* window, Window* owner);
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

  ModalKind kind() const { return kind_; }
  // The windows, or null once destroyed.
  Window* window() const;
  Window* owner() const;

 private:
  ModalKind kind_;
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

}  // namespace user
