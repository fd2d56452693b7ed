// How many buffer pixels the Wayland screen's surface has for each of its
// surface coordinates (the compositor's logical pixels): a whole scale
// through wl_surface.set_buffer_scale, or a fraction of 120ths through
// fractional-scale and a viewport where the compositor offers them. Knows
// numbers only, no Wayland proxies, so its tables need no compositor.
#pragma once

#include <wayland-util.h>

#include <cstdint>

#include "host/window_layout.h"

namespace host {

struct SurfaceScale {
  static constexpr int kDenominator = 120;  // fractional-scale's unit

  int per120 = kDenominator;  // buffer pixels per surface coordinate, in 120ths

  constexpr SurfaceScale() = default;
  // A whole scale: 2 is 240 / 120.
  constexpr SurfaceScale(int whole) : per120(whole * kDenominator) {}
  static constexpr SurfaceScale Fraction(int per120) {
    SurfaceScale scale;
    scale.per120 = per120 > 0 ? per120 : kDenominator;
    return scale;
  }

  bool operator==(const SurfaceScale&) const = default;

  // The next whole scale up, for what only takes whole ones (the cursor's
  // image).
  constexpr int WholeAbove() const { return (per120 + kDenominator - 1) / kDenominator; }

  // A length of the window in buffer pixels: surface coordinates times
  // the scale, rounded half away from zero as fractional-scale asks of a
  // toplevel's buffer.
  constexpr int BufferLength(int surfaceLength) const {
    int64_t scaled = int64_t{surfaceLength} * per120;
    return static_cast<int>(scaled >= 0 ? (scaled + kDenominator / 2) / kDenominator
                                        : -((-scaled + kDenominator / 2) / kDenominator));
  }

  // The buffer pixel under a surface coordinate (wl_fixed_t, 1/256ths):
  // the coordinate times the scale, rounded down, exactly. (The buffer's
  // length is rounded, so towards its far edge this may be up to half a
  // buffer pixel from the compositor's own stretch: well inside a device
  // pixel of a whole scale of buffer pixels.)
  constexpr int BufferPixel(wl_fixed_t surface) const {
    int64_t scaled = int64_t{surface} * per120, unit = int64_t{256} * kDenominator;
    return static_cast<int>(scaled >= 0 ? scaled / unit : -((-scaled + unit - 1) / unit));
  }
};

// The scale the window's next frame goes at: the compositor's preferred
// fraction where it offers fractional scales and has said one, else the
// largest whole scale of the outputs the surface is on.
constexpr SurfaceScale FrameScale(bool fractionalOffered, uint32_t preferredPer120, int wholeScale) {
  if (fractionalOffered && preferredPer120 > 0)
    return SurfaceScale::Fraction(static_cast<int>(preferredPer120));
  return SurfaceScale(wholeScale > 0 ? wholeScale : 1);
}

// A frame's buffer for a window of surfaceWidth x surfaceHeight surface
// coordinates at a scale, and where the device screen goes on it. The fit
// is made in buffer pixels, so that at any scale each device pixel is a
// block of whole buffer pixels, which the compositor shows one to one.
struct FrameGeometry {
  int bufferWidth = 0;
  int bufferHeight = 0;
  WindowLayout layout;
};

inline FrameGeometry PlanFrame(int deviceWidth, int deviceHeight, int surfaceWidth, int surfaceHeight,
                               SurfaceScale scale) {
  FrameGeometry frame;
  frame.bufferWidth = scale.BufferLength(surfaceWidth);
  frame.bufferHeight = scale.BufferLength(surfaceHeight);
  frame.layout = FitScreen(deviceWidth, deviceHeight, frame.bufferWidth, frame.bufferHeight);
  return frame;
}

}  // namespace host
