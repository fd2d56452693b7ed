// One run of the monkey's stream against the real program in this process,
// on the headless screen: the program's WinMain with its message loop, its
// dialogs, the shell's bars and popups and the message boxes, fed one user
// action after another and looked at whenever it waits for input.
#pragma once

#include <cstdint>
#include <string>

namespace monkey {

struct RunOptions {
  uint64_t seed = 1;
  long events = 0;
  bool quiet = false;
  bool list = false;        // prints each action as it is sent
  std::string folder;       // the run's own folder (home, documents, runtime, state); made by the caller
  std::string failureFile;  // where a failing run writes the number of the action it failed at
  long plantedFault =
      0;  // when set, a run of this many actions or more fails at its end: a test of the search
};

// Sends the stream's first `events` actions, checking the invariants after
// each host event; answers 0, or prints what failed and ends the process
// with status 1. Prints the figures of the run on its last lines.
int RunStream(const RunOptions& options);

}  // namespace monkey
