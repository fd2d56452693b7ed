// The host's settings, read from the environment at start (the program
// has no options). A value that does not read is reported on standard
// error and the default is used.
#pragma once

#include <cstdio>

namespace host {

struct Settings {
  int scale = 0;             // TARNEL_SCALE: whole-number window scale; 0 chooses
  bool landscape = false;    // TARNEL_ORIENTATION: portrait or landscape at start
  long quitAfterFrames = 0;  // TARNEL_QUIT_AFTER_FRAMES: close after that many frames; 0 never
};

Settings ReadSettings(std::FILE* warnings);

}  // namespace host
