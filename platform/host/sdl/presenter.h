// Putting the device screen on the SDL window: through the X11 window
// surface, which SDL keeps in shared memory with the X server, so that the
// program needs no OpenGL context, no GPU upload and no GL library.
#pragma once

#include <memory>
#include <string>

#include "gdi/framebuffer.h"
#include "host/window_layout.h"

struct SDL_Window;

namespace host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The window's size in the pixels this way draws; false when it has
  // nothing to draw into right now.
  virtual bool PixelSize(int* width, int* height) = 0;
  // Shows the framebuffer's `area` at `layout`. With `whole` it shows all
  // of the framebuffer and fills the margins with `margin` (0x00RRGGBB).
  virtual void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& area, const WindowLayout& layout,
                       bool whole, uint32_t margin) = 0;
};

// Through the window surface; null with SDL's reason in `error` where the
// video driver has none without OpenGL.
std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Window* window, std::string* error);

}  // namespace host
