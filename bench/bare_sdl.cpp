// The yardstick for Tarnel's start: a bare SDL program that opens the same
// window as Tarnel's host (240 x 320 device pixels times TARNEL_SCALE, with
// the same hints and flags), presents one white frame the way the host
// does and ends. Status 0 when the frame was presented, 1 when anything
// failed.
//
//   bare_sdl            through the window surface, as the host on X11
//   bare_sdl wait       through the window surface, then waits in
//                       SDL_WaitEvent until it is asked to quit, presenting
//                       again when the window is exposed: the yardstick for
//                       an idle program
#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int PresentThroughSurface(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return Fail("cannot get the window surface");
  if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255)) != 0)
    return Fail("cannot fill the surface");
  if (SDL_UpdateWindowSurface(window) != 0) return Fail("cannot present the surface");
  return 0;
}

// Waits for events until the window is closed or the program asked to quit.
int WaitUntilQuit(SDL_Window* window) {
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) return 0;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
        SDL_UpdateWindowSurface(window) != 0)
      return Fail("cannot present the surface");
  }
  return Fail("cannot wait for an event");
}

}  // namespace

int main(int argc, char** argv) {
  bool wait = argc == 2 && std::strcmp(argv[1], "wait") == 0;
  if (argc > 2 || (argc == 2 && !wait)) {
    std::fprintf(stderr, "usage: bare_sdl [wait]\n");
    return 1;
  }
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

  SDL_Window* window = SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        kScreenWidth * scale, kScreenHeight * scale,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  int status = !window ? Fail("cannot make the window") : PresentThroughSurface(window);
  if (status == 0 && wait) status = WaitUntilQuit(window);

  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
