// The device screen as an SDL window on the user's display.
#pragma once

#include <memory>

#include "host/screen.h"

namespace host {

std::unique_ptr<Screen> CreateSdlScreen();

}  // namespace host
