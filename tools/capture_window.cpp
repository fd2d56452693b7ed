// capture_window: saves what an X window shows as a PNG file, once the
// picture has settled (the README's screenshots, by tools/screenshots.sh).
//
//   capture_window WINDOW OUTPUT.png
//   capture_window WINDOW OUTPUT.ppm   (the raw pixels, for scripts to compare)
//
// WINDOW is an X window id, in decimal or 0x hexadecimal, on the display
// of $DISPLAY. The window is read (XGetImage) every kSettleStep until two
// readings a step apart are the same, so that a key just typed has been
// answered and painted; after kSettleLimit the last reading is saved with
// a line on standard error that it never settled. Ends 1 on any failure.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "png_file.h"

namespace {

constexpr std::chrono::milliseconds kSettleStep{250};
constexpr std::chrono::milliseconds kSettleLimit{10000};

// The bits of `mask` as a number of 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long value = (pixel & mask) >> shift;
  unsigned long top = mask >> shift;
  return static_cast<uint32_t>(value * 255 / top);
}

std::optional<tools::ArgbImage> Read(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  tools::ArgbImage picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.reserve(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      picture.pixels.push_back(0xFF000000 | Channel(pixel, image->red_mask) << 16 |
                               Channel(pixel, image->green_mask) << 8 | Channel(pixel, image->blue_mask));
    }
  XDestroyImage(image);
  return picture;
}

// A binary PPM (P6) of the picture's red, green and blue.
bool WritePpm(const std::string& file, const tools::ArgbImage& picture) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (uint32_t pixel : picture.pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16 & 0xFF), static_cast<char>(pixel >> 8 & 0xFF),
                         static_cast<char>(pixel & 0xFF)};
    out.write(rgb, 3);
  }
  out.close();
  if (!out) std::cerr << file << ": cannot write the picture\n";
  return static_cast<bool>(out);
}

// X errors (the window gone between two readings) make the reading fail
// instead of ending the tool.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: capture_window WINDOW OUTPUT.png|OUTPUT.ppm\n";
    return 2;
  }
  char* end = nullptr;
  unsigned long id = std::strtoul(argv[1], &end, 0);
  if (!*argv[1] || *end || id == 0) {
    std::cerr << "capture_window: no window id: " << argv[1] << "\n";
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::cerr << "capture_window: cannot open the display\n";
    return 1;
  }
  XSetErrorHandler(IgnoreError);
  const Window window = static_cast<Window>(id);

  std::optional<tools::ArgbImage> last = Read(display, window);
  bool settled = false;
  for (auto waited = std::chrono::milliseconds{0}; last && waited < kSettleLimit; waited += kSettleStep) {
    std::this_thread::sleep_for(kSettleStep);
    std::optional<tools::ArgbImage> now = Read(display, window);
    if (!now) {
      last.reset();
      break;
    }
    settled = now->width == last->width && now->height == last->height && now->pixels == last->pixels;
    last = std::move(now);
    if (settled) break;
  }
  XCloseDisplay(display);
  if (!last) {
    std::cerr << "capture_window: window " << argv[1] << " cannot be read (not there, or not shown)\n";
    return 1;
  }
  if (!settled)
    std::cerr << "capture_window: window " << argv[1] << " kept changing; saving the last picture\n";
  const std::string output = argv[2];
  if (output.size() > 4 && output.compare(output.size() - 4, 4, ".ppm") == 0)
    return WritePpm(output, *last) ? 0 : 1;
  return tools::WritePng(output, *last) ? 0 : 1;
}
