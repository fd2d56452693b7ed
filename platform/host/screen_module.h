// Loads a screen's module (tarnel-sdl.so, tarnel-wayland.so) from the
// folder the build installs them in, found from the program's own place:
// the same relative path leads there from the installed program and from
// the one in the build tree.
#pragma once

#include <memory>
#include <string>

#include "host/screen.h"

namespace host {

// The function `entry` of the module `file`; null, with the reason in
// `error`, when the module does not load or has no such entry.
void* LoadModuleEntry(const char* file, const char* entry, std::string* error);

// The screen that `entry` of the module `file` makes; null, with a line on
// standard error naming `what`, when the module does not load.
std::unique_ptr<Screen> LoadScreenModule(const char* file, const char* entry, const char* what);

}  // namespace host
