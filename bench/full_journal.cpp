#include "bench/full_journal.h"

#include <sys/stat.h>

#include <fstream>
#include <string_view>
#include <vector>

namespace bench {

namespace {

// The round of tools/screenshots.sh, whose names are all in the program's
// usual font (IPAPGothic): painting them looks up no fallback font, as a
// real round's would not.
const std::u16string_view kNames[Scorecard::kPlayerCount] = {u"長谷川翔", u"Ishikawa", u"渡辺美香",
                                                             u"Matsuyama"};

}  // namespace

JournalState FullCardJournal() {
  JournalState state{};
  for (int player = 0; player < Scorecard::kPlayerCount; ++player) {
    for (int hole = 0; hole < Scorecard::kHoleCount; ++hole)
      state.scores[player][hole] = (player * 7 + hole * 3) % 9 + 1;
    // Each name repeated to the longest a journal holds, so that the
    // journal is of the largest size.
    const std::u16string_view name = kNames[player];
    for (int unit = 0; unit < kJournalNameUnits; ++unit) state.names[player][unit] = name[unit % name.size()];
  }
  state.frontNine = 0;
  state.cursorCell = 35;
  return state;
}

bool PlantFullJournal(const std::string& stateHome) {
  std::vector<uint8_t> bytes(kJournalMaxBytes);
  bytes.resize(EncodeJournal(FullCardJournal(), bytes.data()));
  const std::string folder = stateHome + "/tarnel";
  mkdir(stateHome.c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  std::ofstream out(folder + "/journal", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace bench
