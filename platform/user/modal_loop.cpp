#include "user/modal_loop.h"

#include <algorithm>
#include <cassert>

#include "user/window_manager.h"

namespace user {

namespace {

std::vector<ModalLoop*>& Stack() {
  static std::vector<ModalLoop*> stack;
  return stack;
}

}  // namespace

ModalLoop::ModalLoop(ModalKind kind, Window* window, Window* owner)
    : kind_(kind), window_(window ? window->handle : nullptr), owner_(owner ? owner->handle : nullptr) {
  if (owner && kind != ModalKind::PopupMenu) {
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
  for (auto it = Stack().rbegin(); it != Stack().rend(); ++it)
    if (Window* w = (*it)->window()) return w;
  return nullptr;
}

ModalLoop* ModalLoopOf(const Window* window) {
  for (ModalLoop* loop : Stack())
    if (window && loop->window() == window) return loop;
  return nullptr;
}

}  // namespace user
