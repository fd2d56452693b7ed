// The yardstick for Tarnel's start: a bare SDL program that opens the same
// window as Tarnel's host (240 x 320 device pixels times TARNEL_SCALE, with
// the same hints), fills its surface white, presents it once and ends.
// Status 0 when the frame was presented, 1 when anything failed.
#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const int kScreenWidth = 240;
const int kScreenHeight = 320;
const long kMaxScale = 16;

// TARNEL_SCALE as Tarnel reads it: a whole number from 1 to 16; 1 when unset.
bool ReadScale(int* scale) {
  const char* text = std::getenv("TARNEL_SCALE");
  if (!text || !*text) {
    *scale = 1;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno || *end || value < 1 || value > kMaxScale) return false;
  *scale = static_cast<int>(value);
  return true;
}

int Fail(const char* what) {
  std::fprintf(stderr, "bare_sdl: %s: %s\n", what, SDL_GetError());
  return 1;
}

}  // namespace

int main() {
  int scale = 1;
  if (!ReadScale(&scale)) {
    std::fprintf(stderr, "bare_sdl: TARNEL_SCALE must be a whole number from 1 to %ld\n", kMaxScale);
    return 1;
  }
  // The hints of Tarnel's host: the window surface without a hidden OpenGL
  // context, no signal handlers of SDL's, and one finger as the mouse.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("cannot open a display");

  int status = 0;
  SDL_Window* window = SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!window) {
    status = Fail("cannot make the window");
  } else if (!surface) {
    status = Fail("cannot get the window surface");
  } else if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255)) != 0) {
    status = Fail("cannot fill the surface");
  } else if (SDL_UpdateWindowSurface(window) != 0) {
    status = Fail("cannot present the surface");
  }

  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
