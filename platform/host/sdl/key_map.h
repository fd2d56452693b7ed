// SDL keys to the device's virtual keys.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>

namespace host {

// The virtual key for an SDL key, or 0 for a key the device does not have.
uint32_t VirtualKeyFromSdl(SDL_Keycode key);

}  // namespace host
