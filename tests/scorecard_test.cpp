// The Scorecard record: range rules, the totals rule, the modified flag and
// the name slots.
#include "core/scorecard.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

// One score, used both as a SetScore call and as an expected reading; a store may lie outside
// players 1 to 4 or holes 1 to 18.
struct Score {
  int32_t player;
  int32_t hole;
  int32_t value;
};

using PerPlayer = std::array<int32_t, 4>;

struct StoreCase {
  const char* name;
  std::vector<Score> stores;    // SetScore calls, in order
  std::vector<Score> expected;  // the scores that read back non-zero afterwards
  PerPlayer out;
  PerPlayer in;
  PerPlayer total;
  int32_t modified;
};

TEST(Scorecard, StoresAndTotals) {
  // Totals are 32-bit sums that wrap: INT_MAX + 1 gives INT_MIN, and INT_MIN + INT_MIN gives 0.
  // OUT takes holes 1 to 9 and IN holes 10 to 18. An accepted store sets the flag even when the
  // value stays the same, and a refused one leaves it alone.
  const StoreCase cases[] = {
      {"new card", {}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"back half score lands in IN",
       {{2, 10, 5}},
       {{2, 10, 5}},
       {0, 0, 0, 0},
       {0, 5, 0, 0},
       {0, 5, 0, 0},
       1},
      {"a store replaces the score",
       {{1, 9, 4}, {1, 9, 6}},
       {{1, 9, 6}},
       {6, 0, 0, 0},
       {0, 0, 0, 0},
       {6, 0, 0, 0},
       1},
      {"out of range stores change nothing",
       {{1, 19, 3}, {5, 1, 3}, {0, 1, 3}, {1, 0, 3}, {-1, 1, 3}, {1, -1, 3}, {INT_MIN, INT_MAX, 3}},
       {},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       0},
      {"zero over zero still sets the flag", {{3, 3, 0}}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {"negative score is summed", {{1, 1, -2}}, {{1, 1, -2}}, {-2, 0, 0, 0}, {0, 0, 0, 0}, {-2, 0, 0, 0}, 1},
      {"holes 9 and 10 split OUT and IN",
       {{3, 9, 3}, {3, 10, 7}},
       {{3, 9, 3}, {3, 10, 7}},
       {0, 0, 3, 0},
       {0, 0, 7, 0},
       {0, 0, 10, 0},
       1},
      {"first and last hole of every player",
       {{1, 1, 1}, {1, 18, 2}, {2, 1, 3}, {2, 18, 4}, {3, 1, 5}, {3, 18, 6}, {4, 1, 7}, {4, 18, 8}},
       {{1, 1, 1}, {1, 18, 2}, {2, 1, 3}, {2, 18, 4}, {3, 1, 5}, {3, 18, 6}, {4, 1, 7}, {4, 18, 8}},
       {1, 3, 5, 7},
       {2, 4, 6, 8},
       {3, 7, 11, 15},
       1},
      {"OUT wraps past INT_MAX",
       {{1, 1, INT_MAX}, {1, 2, 1}},
       {{1, 1, INT_MAX}, {1, 2, 1}},
       {INT_MIN, 0, 0, 0},
       {0, 0, 0, 0},
       {INT_MIN, 0, 0, 0},
       1},
      {"TOTAL wraps below INT_MIN",
       {{4, 1, INT_MIN}, {4, 10, INT_MIN}},
       {{4, 1, INT_MIN}, {4, 10, INT_MIN}},
       {0, 0, 0, INT_MIN},
       {0, 0, 0, INT_MIN},
       {0, 0, 0, 0},
       1},
      {"a stored -1 reads back as -1",
       {{2, 2, -1}},
       {{2, 2, -1}},
       {0, -1, 0, 0},
       {0, 0, 0, 0},
       {0, -1, 0, 0},
       1},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scorecard card;
    for (const Score& s : c.stores) {
      card.SetScore(s.player, s.hole, s.value);
    }
    for (int32_t player = 1; player <= 4; ++player) {
      // All 72 scores are read, so a store that landed in a wrong cell shows as well as one that
      // was lost.
      for (int32_t hole = 1; hole <= 18; ++hole) {
        int32_t expected = 0;
        for (const Score& s : c.expected) {
          if (s.player == player && s.hole == hole) expected = s.value;
        }
        EXPECT_EQ(card.GetScore(player, hole), expected) << "player " << player << " hole " << hole;
      }
      EXPECT_EQ(card.GetOutTotal(player), c.out[player - 1]) << "player " << player;
      EXPECT_EQ(card.GetInTotal(player), c.in[player - 1]) << "player " << player;
      EXPECT_EQ(card.GetTotal(player), c.total[player - 1]) << "player " << player;
    }
    EXPECT_EQ(card.IsModified(), c.modified);
  }
}

TEST(Scorecard, ReadsOutOfRangeAnswerMinusOneOrNull) {
  struct Case {
    const char* name;
    int32_t player;
    int32_t hole;
  };
  // Each row has one value out of range and the other valid, so a missing check on either side
  // shows.
  const Case cases[] = {
      {"player 0", 0, 1}, {"player 5", 5, 1}, {"player -1", -1, 1},           {"hole 0", 1, 0},
      {"hole 19", 1, 19}, {"hole -1", 1, -1}, {"player INT_MIN", INT_MIN, 1}, {"hole INT_MAX", 1, INT_MAX},
  };
  // A card whose every score and total is 2 or more, so that -1 can only
  // come from the range check.
  Scorecard card;
  for (int32_t player = 1; player <= 4; ++player) {
    for (int32_t hole = 1; hole <= 18; ++hole) card.SetScore(player, hole, 2);
    card.SetPlayerName(player, u"name");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(card.GetScore(c.player, c.hole), -1);
    // A bad hole does not concern the totals and the name, which take a player alone; the hole
    // rows use player 1, whose totals are valid.
    const bool playerInRange = c.player >= 1 && c.player <= 4;
    if (!playerInRange) {
      EXPECT_EQ(card.GetOutTotal(c.player), -1);
      EXPECT_EQ(card.GetInTotal(c.player), -1);
      EXPECT_EQ(card.GetTotal(c.player), -1);
      EXPECT_EQ(card.GetPlayerName(c.player), nullptr);
    }
  }
}

TEST(Scorecard, PlayerNames) {
  const std::u16string longText(300, u'x');
  // The distinct last unit z shows exactly where a name is cut: with '!' added there are 255
  // units, and the stored text must still end in z.
  const std::u16string text254 = std::u16string(253, u'a') + u'z';
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string stored;
  };
  const Case cases[] = {
      {"plain", u"Aoki", u"Aoki"},
      {"japanese", u"山田 太郎", u"山田 太郎"},
      {"percent signs are ordinary units", u"100%", u"100%"},
      {"a format directive is ordinary text", u"%s%d", u"%s%d"},
      {"empty", u"", u""},
      {"exactly 254 units are kept", text254, text254},
      {"255 units lose the last", text254 + u'!', text254},
      {"300 units keep the first 254", longText, longText.substr(0, 254)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scorecard card;
    // A longer name goes in first, so that storing "Aoki" or an empty text over it reveals a
    // leftover tail.
    card.SetPlayerName(1, u"previous name that is rather long");
    // All four are stored before one is read, so a full-length name that ran over into the next
    // slot would be noticed.
    for (int32_t player = 1; player <= 4; ++player) {
      card.SetPlayerName(player, c.text.c_str());
    }
    for (int32_t player = 1; player <= 4; ++player) {
      ASSERT_NE(card.GetPlayerName(player), nullptr);
      EXPECT_EQ(std::u16string(card.GetPlayerName(player)), c.stored) << "player " << player;
    }
    // Storing a name does not count as a modification.
    EXPECT_EQ(card.IsModified(), 0);
  }
}

TEST(Scorecard, NameOfOnePlayerLeavesTheOthers) {
  Scorecard card;
  // Taken before the name is stored and read again after it: the pointer leads to the card's own
  // slot and not to a copy, so a holder who needs the old text must copy it.
  const char16_t* before = card.GetPlayerName(2);
  card.SetPlayerName(2, u"Beta");
  // Players 0 and 5 are ignored, and a null name leaves slot 3 reading as an empty string.
  card.SetPlayerName(0, u"zero");
  card.SetPlayerName(5, u"five");
  card.SetPlayerName(3, nullptr);
  EXPECT_EQ(std::u16string(card.GetPlayerName(1)), u"");
  EXPECT_EQ(std::u16string(before), u"Beta");  // the name handed out shows the new text
  EXPECT_EQ(std::u16string(card.GetPlayerName(3)), u"");
  EXPECT_EQ(std::u16string(card.GetPlayerName(4)), u"");
}

TEST(Scorecard, ModifiedFlag) {
  Scorecard card;
  card.SetScore(1, 1, 4);
  card.SetPlayerName(1, u"Aoki");
  EXPECT_EQ(card.IsModified(), 1);  // a name does not clear it either

  card.SetModified(0);
  EXPECT_EQ(card.IsModified(), 0);
  EXPECT_EQ(card.GetScore(1, 1), 4);
  EXPECT_EQ(card.GetOutTotal(1), 4);
  EXPECT_EQ(card.GetTotal(1), 4);

  // The value is kept as given, 7 and not 1; the next SetScore overwrites it with 1.
  card.SetModified(7);
  EXPECT_EQ(card.IsModified(), 7);
  card.SetScore(1, 2, 3);
  EXPECT_EQ(card.IsModified(), 1);
}

TEST(Scorecard, ResetEmptiesEverything) {
  Scorecard card;
  for (int32_t player = 1; player <= 4; ++player) {
    // Values from 101 to 418, each different and none zero, so a cell that Reset missed cannot
    // pass for empty.
    for (int32_t hole = 1; hole <= 18; ++hole) card.SetScore(player, hole, player * 100 + hole);
    card.SetPlayerName(player, u"someone");
  }
  card.Reset();
  for (int32_t player = 1; player <= 4; ++player) {
    SCOPED_TRACE(player);
    for (int32_t hole = 1; hole <= 18; ++hole) EXPECT_EQ(card.GetScore(player, hole), 0);
    EXPECT_EQ(card.GetOutTotal(player), 0);
    EXPECT_EQ(card.GetInTotal(player), 0);
    EXPECT_EQ(card.GetTotal(player), 0);
    EXPECT_EQ(std::u16string(card.GetPlayerName(player)), u"");
  }
  // The stores above set the flag, so Reset itself has to clear it.
  EXPECT_EQ(card.IsModified(), 0);
}

TEST(Scorecard, RecalculateTotalsIsIdempotent) {
  Scorecard card;
  card.SetScore(2, 5, 4);
  card.SetScore(2, 15, 6);
  // SetScore has already brought the totals up to date, so these calls must sum from the scores
  // afresh; adding to the old totals would give 12 for OUT after two calls instead of 4.
  card.RecalculateTotals();
  card.RecalculateTotals();
  EXPECT_EQ(card.GetOutTotal(2), 4);
  EXPECT_EQ(card.GetInTotal(2), 6);
  EXPECT_EQ(card.GetTotal(2), 10);
}

}  // namespace
