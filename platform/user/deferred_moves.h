// Deferred window moves (BeginDeferWindowPos, DeferWindowPos,
// EndDeferWindowPos): a batch gathers the moves of sibling windows and
// applies them together when it ends. What tests need to see of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace user {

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
