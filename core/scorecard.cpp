// The Scorecard record: range checks, the totals rule and the modified flag.
#include "core/scorecard.h"

namespace {

const int32_t kFrontHoles = 9;  // holes 1 to 9 make OUT, holes 10 to 18 make IN

bool IsPlayerInRange(int32_t player) { return player >= 1 && player <= Scorecard::kPlayerCount; }

bool IsHoleInRange(int32_t hole) { return hole >= 1 && hole <= Scorecard::kHoleCount; }

// A plain 32-bit addition that wraps around in two's complement. It is done
// on unsigned values, where wrapping is defined, and the conversion back to
// a signed value is modular.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

Scorecard::Scorecard() { Reset(); }

void Scorecard::Reset() {
  m_modified = 0;
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    for (int32_t h = 0; h < kHoleCount; ++h) {
      m_scores[p][h] = 0;
    }
    m_inTotals[p] = 0;
    m_outTotals[p] = 0;
    m_totals[p] = 0;
    for (int32_t i = 0; i < kNameLength; ++i) {
      m_names[p][i] = 0;
    }
  }
}

int32_t Scorecard::GetScore(int32_t player, int32_t hole) const {
  if (!IsPlayerInRange(player) || !IsHoleInRange(hole)) {
    return -1;
  }
  return m_scores[player - 1][hole - 1];
}

// Store, recalculate, then raise the flag: when this returns, the totals and
// the flag have both changed, also when the same value was stored again.
void Scorecard::SetScore(int32_t player, int32_t hole, int32_t value) {
  if (!IsPlayerInRange(player) || !IsHoleInRange(hole)) {
    return;
  }
  m_scores[player - 1][hole - 1] = value;
  RecalculateTotals();
  m_modified = 1;
}

// Every total is counted afresh from the scores; nothing is kept up to date
// incrementally. Zero and negative scores count like any other value.
void Scorecard::RecalculateTotals() {
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    int32_t out = 0;
    int32_t in = 0;
    for (int32_t h = 0; h < kFrontHoles; ++h) {
      out = WrappingAdd(out, m_scores[p][h]);
    }
    for (int32_t h = kFrontHoles; h < kHoleCount; ++h) {
      in = WrappingAdd(in, m_scores[p][h]);
    }
    m_outTotals[p] = out;
    m_inTotals[p] = in;
    m_totals[p] = WrappingAdd(out, in);
  }
}

int32_t Scorecard::GetOutTotal(int32_t player) const {
  return IsPlayerInRange(player) ? m_outTotals[player - 1] : -1;
}

int32_t Scorecard::GetInTotal(int32_t player) const {
  return IsPlayerInRange(player) ? m_inTotals[player - 1] : -1;
}

int32_t Scorecard::GetTotal(int32_t player) const {
  return IsPlayerInRange(player) ? m_totals[player - 1] : -1;
}

// The name belongs to the card: it stays valid while the card lives and shows
// the new text once the name is set again.
const char16_t* Scorecard::GetPlayerName(int32_t player) const {
  return IsPlayerInRange(player) ? m_names[player - 1] : nullptr;
}

// Copies unit for unit, nothing treated specially, up to the text's zero unit
// or kNameLength - 1 units, whichever comes first; a longer text is cut. A
// null text changes nothing, like a player out of range.
void Scorecard::SetPlayerName(int32_t player, const char16_t* text) {
  if (!IsPlayerInRange(player) || text == nullptr) {
    return;
  }
  char16_t* slot = m_names[player - 1];
  int32_t length = 0;
  while (length < kNameLength - 1 && text[length] != 0) {
    slot[length] = text[length];
    ++length;
  }
  slot[length] = 0;
}

int32_t Scorecard::IsModified() const { return m_modified; }

void Scorecard::SetModified(int32_t value) { m_modified = value; }
