#include "host/sdl/key_map.h"

#include <windows.h>

namespace host {

namespace {

struct KeyMapping {
  SDL_Keycode sdl;
  uint32_t virtualKey;
};

// Keys with a meaning on the device. Letters and digits map to their
// upper-case ASCII codes, which is what the virtual keys of those are.
constexpr KeyMapping kKeyMap[] = {
    {SDLK_LEFT, VK_LEFT},     {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},   {SDLK_DOWN, VK_DOWN},
    {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_TAB, VK_TAB},
    {SDLK_SPACE, VK_SPACE},   {SDLK_BACKSPACE, VK_BACK},  {SDLK_DELETE, VK_DELETE}, {SDLK_HOME, VK_HOME},
    {SDLK_END, VK_END},       {SDLK_F1, VK_F1},           {SDLK_F2, VK_F2},         {SDLK_F9, VK_F9},
    {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL},   {SDLK_LSHIFT, VK_SHIFT},  {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_KP_0, '0'},         {SDLK_KP_1, '1'},           {SDLK_KP_2, '2'},         {SDLK_KP_3, '3'},
    {SDLK_KP_4, '4'},         {SDLK_KP_5, '5'},           {SDLK_KP_6, '6'},         {SDLK_KP_7, '7'},
    {SDLK_KP_8, '8'},         {SDLK_KP_9, '9'},
};

}  // namespace

uint32_t VirtualKeyFromSdl(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
  for (const KeyMapping& m : kKeyMap)
    if (m.sdl == key) return m.virtualKey;
  return 0;
}

}  // namespace host
