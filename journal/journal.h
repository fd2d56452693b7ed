// The journal of the unsaved round: while the round is modified (what Exit
// would ask about), its whole state is in one file, `journal`, in the
// program's state folder, so that an end that asks nothing (a kill, a
// crash, a lost display) does not take it away; the next start brings it
// back. Only the copy that holds the folder's lock reads or writes it.
#pragma once

// At start, once the round is made and before the main window shows:
// takes the state folder's lock and brings back the round of a journal
// that reads whole (still modified, on its half, with its cursor). A
// journal that does not read whole is moved aside under a name of its own
// beside it, and the card stays empty. Each outcome but "no journal" is
// one line on standard error.
void RestoreJournal();

// After a change the user made (a score, the names, the half, the
// cursor): writes the journal while the round is modified, and removes it
// once the round is not. A failure is told once, and the next change tries
// again.
void UpdateJournal();

// The round is being dropped although it is modified (the question before
// leaving answered No) or it was saved: the journal goes.
void RemoveJournal();
