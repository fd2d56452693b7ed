// The start's recovery of the saves an earlier run did not finish (a kill,
// a crash, a power cut in the middle of a save), from the records it kept
// in the state folder (kernel/save_records.h).
#pragma once

#include <cstdio>

namespace kernel {

// Makes the state folder (0700) when missing and takes its lock; when this
// copy holds it, puts the old bytes of a target an unfinished save was
// writing in place back into it, moves a damaged record aside under a name
// of its own (never deleting it), removes every recorded temporary file
// that is still there (a regular file of the user's: that path, nothing
// else), and from then on keeps the records of this run's saves. One line
// on `lines` for each thing it did. A copy that cannot take the lock does
// nothing and keeps no records. Called once, at the start.
void RecoverInterruptedSaves(std::FILE* lines);

}  // namespace kernel
