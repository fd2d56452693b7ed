// SDL's text editing events (an input method's composition) as the host's
// composition events.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/screen.h"

namespace host {

// The composition event for SDL's editing text `utf8` with its `start` and
// `length`. SDL counts them in characters, -1 for "not known" (the cursor
// is then at the end, and no part is selected); the event counts UTF-16
// units.
Event CompositionFromSdl(std::string_view utf8, int32_t start, int32_t length);

}  // namespace host
