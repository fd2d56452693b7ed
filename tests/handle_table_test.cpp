// The handle table every family of the platform's handles is kept in:
// handles of a range of their own, given in turn, found while live and
// never again until the range has gone round.
#include "kernel/handle_table.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using kernel::HandleRange;
using kernel::HandleTable;

// Checks that a table gives out handle values of the form base + n * stride and resolves a value
// only while it is live. Each test builds its own table and drives it through Add, Find, Remove,
// Take or Clear, often with Count to confirm that nothing else changed. The turn, the position
// from which the next handle is given, moves on past removed handles and comes back to them only
// after reaching the end of the range.
constexpr HandleRange kRange{0x1000, 16, 100};

uintptr_t Value(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

TEST(HandleTable, HandlesAreDistinctValuesOfTheRangeInTurn) {
  HandleTable<HANDLE, int> table(kRange);
  std::set<uintptr_t> seen;
  for (int i = 0; i < 10; ++i) {
    HANDLE handle = table.Add(i);
    ASSERT_NE(handle, nullptr);
    // For example, the fourth handle, i = 3, is 0x1000 + 3 * 16 = 0x1030.
    EXPECT_EQ(Value(handle), kRange.base + static_cast<uintptr_t>(i) * kRange.stride);
    EXPECT_TRUE(seen.insert(Value(handle)).second);
  }
  EXPECT_EQ(table.Count(), 10u);
  for (uintptr_t value : seen) {
    const int* found = table.Find(reinterpret_cast<HANDLE>(value));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, static_cast<int>((value - kRange.base) / kRange.stride));
  }
}

TEST(HandleTable, ARemovedHandleFindsNothingAndIsNotGivenAgain) {
  HandleTable<HANDLE, std::string> table(kRange);
  HANDLE first = table.Add("first");
  HANDLE second = table.Add("second");
  EXPECT_TRUE(table.Remove(first));
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_FALSE(table.Remove(first));
  EXPECT_EQ(table.Take(first), std::nullopt);
  EXPECT_EQ(table.Count(), 1u);
  ASSERT_NE(table.Find(second), nullptr);
  EXPECT_EQ(*table.Find(second), "second");

  // The turn moves on although the first handle is free, so a stale copy of it cannot reach the
  // new value.
  HANDLE third = table.Add("third");
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(table.Find(first), nullptr);
}

TEST(HandleTable, TakeAnswersTheValueOnceAndEndsTheHandle) {
  // A unique_ptr cannot be copied, so this also requires Add and Take to move the value through
  // the table.
  HandleTable<HANDLE, std::unique_ptr<int>> table(kRange);
  HANDLE handle = table.Add(std::make_unique<int>(7));
  std::optional<std::unique_ptr<int>> taken = table.Take(handle);
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ(**taken, 7);
  EXPECT_EQ(table.Find(handle), nullptr);
  EXPECT_EQ(table.Take(handle), std::nullopt);
  EXPECT_EQ(table.Count(), 0u);
}

TEST(HandleTable, NoValueButALiveHandleFindsAnything) {
  HandleTable<HWND, int> table(kRange);
  HWND live = table.Add(1);
  // This range starts at 0x9000, well past the end of kRange, so the two families share no value.
  HandleTable<HWND, int> other({0x9000, 16, 100});
  HWND otherFamily = other.Add(2);
  struct Case {
    const char* name;
    uintptr_t value;
  };
  // The live handle is 0x1000, so the third and fourth cases are 0x1004 and 0x1010: close to it,
  // but not equal.
  const Case cases[] = {
      {"null", 0},
      {"one short of the base", kRange.base - 1},
      {"inside a handle's stride", Value(live) + 4},
      {"the next handle, not yet given", Value(live) + kRange.stride},
      {"the end of the range", kRange.End()},
      {"another family's live handle", reinterpret_cast<uintptr_t>(otherFamily)},
      {"a made-up number", 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handle = reinterpret_cast<HWND>(c.value);
    EXPECT_EQ(table.Find(handle), nullptr);
    EXPECT_FALSE(table.Remove(handle));
  }
  // The refused removals must leave the one live entry in place.
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_NE(table.Find(live), nullptr);
}

TEST(HandleTable, AFullRangeGivesNoHandleAndGoesRoundPastLiveOnes) {
  HandleTable<HANDLE, int> table({0x1000, 16, 3});
  HANDLE a = table.Add(1), b = table.Add(2), c = table.Add(3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(table.Add(4), nullptr);  // every handle is live
  EXPECT_EQ(table.Count(), 3u);

  // Round again: the only free handle is b's, however far the turn is.
  ASSERT_TRUE(table.Remove(b));
  // After c the turn wraps to a, which is live, and passes over it to b.
  HANDLE again = table.Add(5);
  EXPECT_EQ(again, b);
  EXPECT_EQ(*table.Find(again), 5);

  // a and c free: the turn goes on after b, so c comes before a.
  ASSERT_TRUE(table.Remove(a));
  ASSERT_TRUE(table.Remove(c));
  EXPECT_EQ(table.Add(6), c);
  EXPECT_EQ(table.Add(7), a);
  EXPECT_EQ(table.Add(8), nullptr);
}

TEST(HandleTable, ValuesKeepTheirAddressWhileOthersComeAndGo) {
  HandleTable<HANDLE, int> table(kRange);
  HANDLE kept = table.Add(42);
  // Users may hold this pointer while the table changes, so storage that moved its values when
  // growing would break them.
  const int* address = table.Find(kept);
  std::vector<HANDLE> others;
  // With the kept one this makes 51 handles of the 100 in the range, so no Add here fails for lack
  // of room.
  for (int i = 0; i < 50; ++i) others.push_back(table.Add(i));
  for (size_t i = 0; i < others.size(); i += 2) table.Remove(others[i]);
  EXPECT_EQ(table.Find(kept), address);
  EXPECT_EQ(*address, 42);
}

TEST(HandleTable, ClearEndsEveryHandleAndTheTurnGoesOn) {
  HandleTable<HANDLE, int> table(kRange);
  HANDLE a = table.Add(1);
  HANDLE b = table.Add(2);
  // Clear drops the values but does not reset the turn; otherwise the next Add would give a's
  // handle again and an old copy would find the new value.
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_EQ(table.Find(b), nullptr);
  HANDLE next = table.Add(3);
  EXPECT_NE(next, a);
  EXPECT_NE(next, b);
}

}  // namespace
