/*
 * Shows the device framebuffer in a window through SDL's window surface. Each present fetches the
 * surface again, decides whether all of it must be drawn, fills the margins if so, copies the
 * pixels enlarged by the layout's whole-number scale and hands the changed rectangle to SDL. The
 * last surface's address and size are kept between presents to notice a new one.
 */
#include "host/sdl/presenter.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace host {

namespace {

SDL_Rect ToSdl(const gdi::Rect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

// ---- The window surface --------------------------------------------------

class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  bool PixelSize(int* width, int* height) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    *width = surface->w;
    *height = surface->h;
    return true;
  }

  void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty, const WindowLayout& layout,
               bool whole, uint32_t margin) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Every display SDL opens here is 32-bit; another surface is not drawn.
    if (!surface || surface->format->BytesPerPixel != 4) return;
    // A new surface (the window was made or resized) holds nothing yet.
    if (surface != surface_ || surface->w != width_ || surface->h != height_) whole = true;
    surface_ = surface;
    width_ = surface->w;
    height_ = surface->h;
    // Clipped to the framebuffer, so CopyScaled reads no pixel outside it.
    gdi::Rect area = gdi::Intersect(whole ? framebuffer.Bounds() : dirty, framebuffer.Bounds());
    const gdi::Rect bounds{0, 0, surface->w, surface->h};
    gdi::Rect shown = gdi::Intersect(layout.OnWindow(area), bounds);
    // A whole present goes on even when no device pixel is visible, because the margins still need
    // their colour.
    if (!whole && shown.Empty()) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole) FillMargins(surface, layout, margin);
    CopyScaled(framebuffer, area, layout, surface);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect rect = ToSdl(whole ? bounds : shown);
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }

 private:
  static void FillMargins(SDL_Surface* surface, const WindowLayout& layout, uint32_t margin) {
    Uint32 pixel = SDL_MapRGB(surface->format, (margin >> 16) & 0xFF, (margin >> 8) & 0xFF, margin & 0xFF);
    // The top and bottom strips take the full width and the side strips only the screen's height,
    // so none overlap. With a 500x700 surface and the screen at {10, 30, 490, 670}, they are two
    // of 500x30 and two of 10x640.
    const gdi::Rect& s = layout.screen;
    // Above, below, left and right of the device screen.
    const gdi::Rect margins[] = {{0, 0, surface->w, s.top},
                                 {0, s.bottom, surface->w, surface->h},
                                 {0, s.top, s.left, s.bottom},
                                 {s.right, s.top, surface->w, s.bottom}};
    for (const gdi::Rect& m : margins) {
      gdi::Rect r = gdi::Intersect(m, {0, 0, surface->w, surface->h});
      if (r.Empty()) continue;
      SDL_Rect rect = ToSdl(r);
      SDL_FillRect(surface, &rect, pixel);
    }
  }

  // Each device pixel of `area` as a square of scale x scale window
  // pixels, cut at the surface's edges.
  static void CopyScaled(const gdi::Framebuffer& framebuffer, const gdi::Rect& area,
                         const WindowLayout& layout, SDL_Surface* surface) {
    const int scale = layout.scale;
    // These two formats hold red, green and blue in the framebuffer's own bit positions, so the
    // slower SDL_MapRGB is skipped.
    bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                  surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    // Rounded up to keep a column that the edge cuts: 500 wide, left 10 and scale 3 give 492 / 3 =
    // 164, and column 163 starts at 499 with one window pixel showing.
    int right = std::min(area.right, (surface->w - layout.screen.left + scale - 1) / scale);
    for (int y = area.top; y < area.bottom; ++y) {
      const uint32_t* source = framebuffer.Pixels().data() + static_cast<size_t>(y) * framebuffer.width();
      for (int sy = 0; sy < scale; ++sy) {
        int windowY = layout.screen.top + y * scale + sy;
        // Window rows only increase, so the first one below the surface ends the whole copy.
        if (windowY >= surface->h) return;
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<size_t>(windowY) * surface->pitch);
        for (int x = area.left; x < right; ++x) {
          uint32_t pixel = source[x];
          if (!direct)
            pixel = SDL_MapRGB(surface->format, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
          else
            pixel |= 0xFF000000;
          int windowX = layout.screen.left + x * scale;
          uint32_t* out = row + windowX;
          for (int sx = 0; sx < scale && windowX + sx < surface->w; ++sx) out[sx] = pixel;
        }
      }
    }
  }

  SDL_Window* window_;
  // Only compared, never drawn through, as SDL may have freed it; the size is compared too because
  // a new surface can reuse the address.
  SDL_Surface* surface_ = nullptr;  // the one last drawn into
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Window* window, std::string* error) {
  if (!SDL_GetWindowSurface(window)) {
    *error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace host
