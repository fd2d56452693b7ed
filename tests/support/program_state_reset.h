// The program-wide state as a new process starts with it, for tests that
// start the program's windows more than once in one process.
#pragma once

#include <cstring>

#include "state/program_state.h"

namespace testing_support {

// Sets the globals the program reads before it writes them back to their
// first values. The instance, the round and the menu bar are left alone:
// the main window makes and clears them itself.
inline void ResetProgramState() {
  g_cursorCell = 0;
  g_pressedCell = 0;
  g_frontNine = 1;
  g_enteredScore = 0;
  std::memset(g_nameEditBuffers, 0, sizeof g_nameEditBuffers);
}

}  // namespace testing_support
