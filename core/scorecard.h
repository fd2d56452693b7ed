// The round in memory: the scores of four players on eighteen holes, each
// player's OUT, IN and TOTAL, the four player names and the modified flag.
// Plain data with accessors; players and holes are numbered from 1. A number
// out of range makes a read answer -1 (numbers) or null (names) and a write
// do nothing. The card uses no platform service, so it stands on its own.
#pragma once

#include <cstdint>

class Scorecard {
 public:
  static constexpr int32_t kPlayerCount = 4;
  static constexpr int32_t kHoleCount = 18;
  static constexpr int32_t kNameLength = 255;  // units per name slot, terminator included

  Scorecard();

  void Reset();

  int32_t GetScore(int32_t player, int32_t hole) const;
  void SetScore(int32_t player, int32_t hole, int32_t value);
  void RecalculateTotals();

  int32_t GetOutTotal(int32_t player) const;
  int32_t GetInTotal(int32_t player) const;
  int32_t GetTotal(int32_t player) const;

  const char16_t* GetPlayerName(int32_t player) const;
  void SetPlayerName(int32_t player, const char16_t* text);

  int32_t IsModified() const;
  void SetModified(int32_t value);

 private:
  int32_t m_modified;                           // non-zero: a score was stored since the last save
  int32_t m_scores[kPlayerCount][kHoleCount];   // [player - 1][hole - 1]; 0 means not entered
  int32_t m_inTotals[kPlayerCount];             // holes 10 to 18
  int32_t m_outTotals[kPlayerCount];            // holes 1 to 9
  int32_t m_totals[kPlayerCount];               // OUT plus IN
  char16_t m_names[kPlayerCount][kNameLength];  // each ended by a zero unit
};
