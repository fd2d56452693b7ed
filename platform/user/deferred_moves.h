// Deferred window moves (BeginDeferWindowPos, DeferWindowPos,
// EndDeferWindowPos): a batch gathers the moves of sibling windows and
// applies them together when it ends. The batch's life, for the three
// calls, and what tests need to see of it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace user {

// Whether `handle` is a batch that is still open.
bool IsDeferredBatch(HDWP handle);

// A new batch with room for `count` moves (it grows past that when more
// come); null when memory or the batch handles ran out.
HDWP BeginDeferredBatch(size_t count);

// Adds a move of `window` to the open batch `handle`. Every window of a
// batch must have the batch's parent, and without SWP_NOZORDER only a null
// insertAfter (the top) is taken. Answers ERROR_SUCCESS, or the error for
// which the batch was dropped with every move in it.
DWORD AddDeferredMove(HDWP handle, HWND window, HWND insertAfter, int x, int y, int width, int height,
                      UINT flags);

// Frees the open batch `handle` and applies its moves in the order they
// were added. Answers ERROR_SUCCESS; ERROR_NOT_ENOUGH_MEMORY when nothing
// could be moved; ERROR_INVALID_WINDOW_HANDLE when a window had been
// destroyed since its move was added (the others still moved).
DWORD EndDeferredBatch(HDWP handle);

// The three calls of a batch's life.
enum class DeferredMoveStep : uint8_t { None, Begin, Defer, End };

// For tests: the next call of `step` fails as if memory ran out (Begin
// answers null, Defer drops its batch and answers null, End frees its
// batch without moving anything and answers FALSE). One step is armed at
// a time; arming another, or None, replaces it.
void FailNextDeferredMove(DeferredMoveStep step);

// For tests: batches begun since the process started, and those still
// open (neither ended nor dropped).
struct DeferredBatchCounts {
  size_t begun = 0;
  size_t open = 0;
};
DeferredBatchCounts CountDeferredBatches();

}  // namespace user
