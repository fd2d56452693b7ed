/*
 * Keeps the open modal loops on one shared stack, innermost last. A loop enters it and disables
 * its owner when constructed, pumps messages in Run, and leaves it when destroyed, enabling the
 * owner again before it posts any WM_QUIT it took. The lookups and BringToFront read the same
 * stack. Windows are held by handle, so one destroyed meanwhile reads as null.
 */
#include "user/modal_loop.h"

#include <algorithm>
#include <cassert>

#include "host/screen.h"
#include "user/desktop.h"
#include "user/message_queue.h"
#include "user/window.h"

namespace user {

namespace {

std::vector<ModalLoop*>& Stack() {
  static std::vector<ModalLoop*> stack;
  return stack;
}

}  // namespace

ModalLoop::ModalLoop(Window* window, Window* owner)
    : window_(window ? window->handle : nullptr), owner_(owner ? owner->handle : nullptr) {
  if (owner) {
    // An owner that an outer loop had already disabled is remembered as such, so the end of this
    // loop leaves it disabled.
    ownerWasEnabled_ = owner->enabled;
    EnableWindowInternal(owner, false);
  }
  Stack().push_back(this);
}

ModalLoop::~ModalLoop() {
  auto& stack = Stack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  // The owner comes back before the modal window goes, so that activation
  // returns to it and not to some other window.
  if (Window* o = owner(); o && ownerWasEnabled_) EnableWindowInternal(o, true);
  if (quit_) PostQuit(quitCode_);
}

Window* ModalLoop::window() const { return FromHandle(window_); }
Window* ModalLoop::owner() const { return FromHandle(owner_); }

void ModalLoop::Run(const std::function<bool(const MSG&)>& filter) {
  while (!ended_) {
    if (!window()) break;  // destroyed under the loop (its owner went)
    MSG msg;
    TakeMessage(&msg, PumpWait::Block);
    if (msg.message == WM_QUIT) {
      quit_ = true;
      quitCode_ = static_cast<int>(msg.wParam);
      break;
    }
    if (filter && filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

const std::vector<ModalLoop*>& ModalStack() { return Stack(); }

ModalLoop* TopModal() { return Stack().empty() ? nullptr : Stack().back(); }

Window* TopModalWindow() {
  // A loop stays on the stack after its window is destroyed, until the object goes, so such
  // entries are passed over.
  for (auto it = Stack().rbegin(); it != Stack().rend(); ++it)
    if (Window* w = (*it)->window()) return w;
  return nullptr;
}

ModalLoop* ModalLoopOf(const Window* window) {
  for (ModalLoop* loop : Stack())
    if (window && loop->window() == window) return loop;
  return nullptr;
}

namespace {

// Whether an open modal loop disabled the window.
bool UnderModalLoop(const Window* w) {
  for (const ModalLoop* loop : Stack())
    if (loop->owner() == w) return true;
  return false;
}

}  // namespace

void BringToFront(Window* w, bool withOwned, std::string_view activationToken) {
  Window* target = w;
  if (withOwned || UnderModalLoop(w)) {
    const auto& stack = ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      Window* t = (*it)->window();
      // Activate would refuse a neverActive window, so the search goes on to the next loop
      // outward.
      if (!t || t->neverActive || !IsShown(t)) continue;
      bool ownedByW = false;
      // The whole owner chain counts: if w owns dialog A and A owns dialog B, B is met first and
      // chosen.
      for (Window* o = t->owner; o; o = o->owner)
        if (o == w) ownedByW = true;
      if (ownedByW) {
        target = t;
        break;
      }
    }
  }
  Activate(target);
  if (host::Screen* screen = CurrentScreen()) screen->Raise(activationToken);
}

}  // namespace user
