// Deferred window moves. A batch is a list of moves of windows that share
// one parent (or are all top-level); nothing moves until the batch ends,
// and then every window is moved in the order its move was added, each
// hearing WM_MOVE and WM_SIZE as MoveWindow would make it hear them.
//
// As on the platform, a DeferWindowPos that fails drops its batch: the
// handle is gone and none of the moves gathered so far is applied.
#include "user/deferred_moves.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

#include "kernel/handle_table.h"
#include "user/window.h"

namespace user {

namespace {

struct Move {
  HWND window = nullptr;
  int x = 0;  // the parent's client coordinates for a child, the screen's for a top-level window
  int y = 0;
  int width = 0;
  int height = 0;
  UINT flags = 0;
};

struct Batch {
  std::vector<Move> moves;
  HWND parent = nullptr;  // the parent every move shares (null: top-level), once a move is in
};

// Flags whose meaning a deferred move honours; SWP_NOACTIVATE is among
// them because a move here never activates a window anyway.
constexpr UINT kKnownFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;

struct State {
  // Batch handles come in turn from a range of their own, so a stale handle
  // finds nothing.
  kernel::HandleTable<HDWP, Batch> batches{kernel::kBatchHandles};
  DeferredMoveStep failNext = DeferredMoveStep::None;
  size_t begun = 0;
};

State& S() {
  static State state;
  return state;
}

// Whether the armed test failure is for `step`; it is used up when it is.
bool FailsNow(DeferredMoveStep step) {
  if (S().failNext != step) return false;
  S().failNext = DeferredMoveStep::None;
  return true;
}

Batch* FindBatch(HDWP handle) { return S().batches.Find(handle); }

void FreeBatch(HDWP handle) { S().batches.Remove(handle); }

// A failed addition: the batch goes, and so does every move in it.
HDWP DropBatch(HDWP handle, DWORD error) {
  FreeBatch(handle);
  SetLastError(error);
  return nullptr;
}

// The screen rectangle a move puts its window at, from where the window
// and its parent are now.
gdi::Rect TargetRect(const Window* window, const Move& move) {
  const gdi::Rect& now = window->rect;
  int left = now.left;
  int top = now.top;
  if (!(move.flags & SWP_NOMOVE)) {
    left = move.x + (window->parent ? window->parent->rect.left : 0);
    top = move.y + (window->parent ? window->parent->rect.top : 0);
  }
  int width = now.Width();
  int height = now.Height();
  if (!(move.flags & SWP_NOSIZE)) {
    width = std::max(move.width, 0);
    height = std::max(move.height, 0);
  }
  return {left, top, left + width, top + height};
}

}  // namespace

void FailNextDeferredMove(DeferredMoveStep step) { S().failNext = step; }

DeferredBatchCounts CountDeferredBatches() { return {S().begun, S().batches.Count()}; }

}  // namespace user

// A batch with room for `count` moves; it grows past that when more come.
HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  user::State& s = user::S();
  if (user::FailsNow(user::DeferredMoveStep::Begin)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HDWP handle = nullptr;
  try {
    user::Batch batch;
    batch.moves.reserve(static_cast<size_t>(count));
    handle = s.batches.Add(std::move(batch));
  } catch (const std::bad_alloc&) {
  }
  if (!handle) {  // out of memory, or every batch handle is open
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ++s.begun;
  return handle;
}

// Adds a move and answers the batch's handle, which stays the same. Every
// window of a batch must have the batch's parent. Without SWP_NOZORDER only
// a null insertAfter (the top) is taken, and the z-order is left as it is
// (FIXME: the window is not raised). On any failure with a known batch the
// batch is dropped, as on the platform.
HDWP DeferWindowPos(HDWP handle, HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) {
  user::Batch* batch = user::FindBatch(handle);
  if (!batch) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  user::Window* w = user::FromHandle(window);
  if (!w) return user::DropBatch(handle, ERROR_INVALID_PARAMETER);
  HWND parent = w->parent ? w->parent->handle : nullptr;
  if (!batch->moves.empty() && parent != batch->parent)
    return user::DropBatch(handle, ERROR_INVALID_PARAMETER);
  if (flags & ~user::kKnownFlags) return user::DropBatch(handle, ERROR_INVALID_FLAGS);
  if (!(flags & SWP_NOZORDER) && insertAfter) return user::DropBatch(handle, ERROR_NOT_SUPPORTED);
  if (user::FailsNow(user::DeferredMoveStep::Defer)) return user::DropBatch(handle, ERROR_NOT_ENOUGH_MEMORY);
  try {
    batch->moves.push_back({window, x, y, width, height, flags});
  } catch (const std::bad_alloc&) {
    return user::DropBatch(handle, ERROR_NOT_ENOUGH_MEMORY);
  }
  batch->parent = parent;
  return handle;
}

// Applies the moves in the order they were added and frees the batch. A
// window destroyed since its move was added is passed over; the others
// still move, and the answer is FALSE with ERROR_INVALID_WINDOW_HANDLE.
BOOL EndDeferWindowPos(HDWP handle) {
  user::Batch* found = user::FindBatch(handle);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The moves are taken out first: a window's WM_SIZE may begin another
  // batch, which must not disturb this one.
  std::vector<user::Move> moves = std::move(found->moves);
  user::FreeBatch(handle);
  if (user::FailsNow(user::DeferredMoveStep::End)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  bool allThere = true;
  for (const user::Move& move : moves) {
    user::Window* w = user::FromHandle(move.window);
    if (!w) {
      allThere = false;
      continue;
    }
    user::MoveWindowInternal(w, user::TargetRect(w, move), !(move.flags & SWP_NOREDRAW));
  }
  if (!allThere) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}
