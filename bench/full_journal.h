// The journal of a full card, planted in a state folder as the program
// keeps it, for the starts that bring a round back: journal_bench's on the
// headless screen and the runner's of the real program on X11.
#pragma once

#include <string>

#include "journal/journal_record.h"

namespace bench {

// Four names of the longest, every cell scored, the back nine shown and
// the cursor on the last cell, as a round near its end would leave it.
JournalState FullCardJournal();

// Writes the journal of FullCardJournal() to `stateHome`/tarnel/journal,
// making the two folders (0700) when they are missing. False when it
// could not be written whole.
bool PlantFullJournal(const std::string& stateHome);

}  // namespace bench
