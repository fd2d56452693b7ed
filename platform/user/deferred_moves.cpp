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
#include <cassert>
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
DWORD DropBatch(HDWP handle, DWORD error) {
  FreeBatch(handle);
  return error;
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

bool IsDeferredBatch(HDWP handle) { return FindBatch(handle) != nullptr; }

HDWP BeginDeferredBatch(size_t count) {
  State& s = S();
  if (FailsNow(DeferredMoveStep::Begin)) return nullptr;
  HDWP handle = nullptr;
  try {
    Batch batch;
    batch.moves.reserve(count);
    handle = s.batches.Add(std::move(batch));
  } catch (const std::bad_alloc&) {
  }
  if (!handle) return nullptr;  // out of memory, or every batch handle is open
  ++s.begun;
  return handle;
}

DWORD AddDeferredMove(HDWP handle, HWND window, HWND insertAfter, int x, int y, int width, int height,
                      UINT flags) {
  Batch* batch = FindBatch(handle);
  assert(batch && "the batch is checked before a move is added");
  Window* w = FromHandle(window);
  if (!w) return DropBatch(handle, ERROR_INVALID_PARAMETER);
  HWND parent = w->parent ? w->parent->handle : nullptr;
  if (!batch->moves.empty() && parent != batch->parent) return DropBatch(handle, ERROR_INVALID_PARAMETER);
  if (flags & ~kKnownFlags) return DropBatch(handle, ERROR_INVALID_FLAGS);
  if (!(flags & SWP_NOZORDER) && insertAfter) return DropBatch(handle, ERROR_NOT_SUPPORTED);
  if (FailsNow(DeferredMoveStep::Defer)) return DropBatch(handle, ERROR_NOT_ENOUGH_MEMORY);
  try {
    batch->moves.push_back({window, x, y, width, height, flags});
  } catch (const std::bad_alloc&) {
    return DropBatch(handle, ERROR_NOT_ENOUGH_MEMORY);
  }
  batch->parent = parent;
  return ERROR_SUCCESS;
}

DWORD EndDeferredBatch(HDWP handle) {
  Batch* found = FindBatch(handle);
  assert(found && "the batch is checked before it ends");
  // The moves are taken out first: a window's WM_SIZE may begin another
  // batch, which must not disturb this one.
  std::vector<Move> moves = std::move(found->moves);
  FreeBatch(handle);
  if (FailsNow(DeferredMoveStep::End)) return ERROR_NOT_ENOUGH_MEMORY;
  bool allThere = true;
  for (const Move& move : moves) {
    Window* w = FromHandle(move.window);
    if (!w) {
      allThere = false;
      continue;
    }
    MoveWindowInternal(w, TargetRect(w, move), !(move.flags & SWP_NOREDRAW));
  }
  return allThere ? ERROR_SUCCESS : ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace user
