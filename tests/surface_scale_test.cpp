// The Wayland screen's scale arithmetic: a window's buffer at whole and
// fractional scales (in 120ths, as fractional-scale says them), the fit of
// the device screen in that buffer's pixels, surface coordinates to buffer
// pixels, and the preferred scale as the compositor's event brings it.
#include "host/wayland/surface_scale.h"

#include <gtest/gtest.h>

#include "host/wayland/fractional_scale.h"

namespace {

using host::FrameGeometry;
using host::SurfaceScale;

// The expected length is surface * per120 / 120, with a tie going to the larger magnitude. So 361
// at 180 is 541.5 and gives 542, 333 at 150 is 416.25 and gives 416, and -361 at 180 is -541.5 and
// gives -542, where rounding half up would give -541.
TEST(SurfaceScale, BufferLengthIsTheSurfaceLengthTimesTheScaleRoundedHalfAwayFromZero) {
  struct Case {
    const char* name;
    int surface;
    SurfaceScale scale;
    int buffer;
  };
  // SurfaceScale(n) takes a whole factor while Fraction takes 120ths, so Fraction(240) has to give
  // the same 720 as SurfaceScale(2) does for 360.
  const Case cases[] = {
      {"whole 1", 360, SurfaceScale(1), 360},
      {"whole 2", 360, SurfaceScale(2), 720},
      {"whole 3", 241, SurfaceScale(3), 723},
      {"1.5 of the protocol's example", 100, SurfaceScale::Fraction(180), 150},
      {"1.5 of an odd length, half up", 361, SurfaceScale::Fraction(180), 542},
      {"1.5 of one", 1, SurfaceScale::Fraction(180), 2},
      {"1.25", 480, SurfaceScale::Fraction(150), 600},
      {"1.25 of an odd length, below half", 333, SurfaceScale::Fraction(150), 416},
      {"7/6, exactly half", 333, SurfaceScale::Fraction(140), 389},
      {"1.75", 720, SurfaceScale::Fraction(210), 1260},
      {"121/120, just above one", 720, SurfaceScale::Fraction(121), 726},
      {"a fraction that is whole", 360, SurfaceScale::Fraction(240), 720},
      {"nothing", 0, SurfaceScale::Fraction(180), 0},
      {"a negative length rounds away from zero too", -361, SurfaceScale::Fraction(180), -542},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ goes on after a mismatch, so the trace is what ties a failure to its row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.scale.BufferLength(c.surface), c.buffer);
  }
}

// Unlike a length, a position is floored, so that it names the pixel it lies in: 1.99 * 1.5 is
// about 2.98 and stays in pixel 2, while 2.0 * 1.5 reaches pixel 3. Left of the surface, -0.5 *
// 1.5 = -0.75 must give -1; cutting toward zero would put it in pixel 0.
TEST(SurfaceScale, SurfaceCoordinatesTimesTheScaleRoundDownToTheirBufferPixel) {
  struct Case {
    const char* name;
    double surface;
    SurfaceScale scale;
    int pixel;
  };
  const Case cases[] = {
      {"whole 2, the first pixel", 0.25, SurfaceScale(2), 0},
      {"whole 2, the second", 0.5, SurfaceScale(2), 1},
      {"1.5 just below a pixel's edge", 1.99, SurfaceScale::Fraction(180), 2},
      {"1.5 on a pixel's edge", 2.0, SurfaceScale::Fraction(180), 3},
      {"1.25 just below 105", 83.9, SurfaceScale::Fraction(150), 104},
      {"1.25 on 105", 84.0, SurfaceScale::Fraction(150), 105},
      {"1.75 far out", 10000.5, SurfaceScale::Fraction(210), 17500},
      {"left of the surface rounds down, not to zero", -0.5, SurfaceScale::Fraction(180), -1},
      {"left of the surface on an edge", -2.0, SurfaceScale::Fraction(180), -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // wl_fixed_t counts in 1/256, so 1.99 arrives as 509/256, slightly less than written. A new
    // row near a pixel's edge must still lie on the intended side after that conversion.
    EXPECT_EQ(c.scale.BufferPixel(wl_fixed_from_double(c.surface)), c.pixel);
  }
}

// The preferred value counts only when it is both offered and nonzero; otherwise the whole scale
// times 120 is used, and a whole scale of 0 counts as 1. The cursor's scale is the frame's rounded
// up to a whole number: 150 / 120 = 1.25 gives 2.
TEST(SurfaceScale, TheFrameGoesAtThePreferredFractionWhereOfferedElseAtTheOutputsWholeScale) {
  struct Case {
    const char* name;
    bool offered;
    uint32_t preferred;
    int whole;
    int per120;
    int cursorScale;
  };
  const Case cases[] = {
      {"fractional scales offered and said", true, 180, 2, 180, 2},
      {"offered, said, below the whole scale", true, 150, 1, 150, 2},
      {"offered, not said yet: the outputs' scale", true, 0, 2, 240, 2},
      {"not offered: the outputs' scale", false, 180, 3, 360, 3},
      {"no output said a scale", false, 0, 0, 120, 1},
      {"a whole preferred scale", true, 240, 1, 240, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceScale scale = host::FrameScale(c.offered, c.preferred, c.whole);
    EXPECT_EQ(scale.per120, c.per120);
    EXPECT_EQ(scale.WholeAbove(), c.cursorScale) << "the cursor's image scale";
  }
}

// The fit is made in buffer pixels: a phone's 360 x 720 window at 1.5 is
// 540 x 1080 output pixels, where the 240 x 320 screen goes at 2 (in
// surface coordinates it would be 1.5, a blur of the compositor's).
TEST(SurfaceScale, TheDeviceScreenFitsTheBufferPixelsInWholeBlocks) {
  struct Case {
    const char* name;
    int surfaceWidth, surfaceHeight;
    SurfaceScale scale;
    // Buffer width and height, then the layout: the whole block factor and the left, top, right
    // and bottom edges of the centred picture. For 540 x 1080 the factor is 2, the picture 480 x
    // 640, and the margins (540 - 480) / 2 = 30 and (1080 - 640) / 2 = 220, hence {30, 220, 510,
    // 860}.
    FrameGeometry frame;
  };
  const Case cases[] = {
      {"the phone's panel at 2", 360, 720, SurfaceScale(2), {720, 1440, {3, {0, 240, 720, 1200}}}},
      {"the phone's panel at 1.5",
       360,
       720,
       SurfaceScale::Fraction(180),
       {540, 1080, {2, {30, 220, 510, 860}}}},
      {"the phone's panel at 1.25",
       360,
       720,
       SurfaceScale::Fraction(150),
       {450, 900, {1, {105, 290, 345, 610}}}},
      {"the phone's panel at 1.75",
       360,
       720,
       SurfaceScale::Fraction(210),
       {630, 1260, {2, {75, 310, 555, 950}}}},
      {"the window's own size at 1.5",
       480,
       640,
       SurfaceScale::Fraction(180),
       {720, 960, {3, {0, 0, 720, 960}}}},
      {"an odd size at 1.5", 361, 481, SurfaceScale::Fraction(180), {542, 722, {2, {31, 41, 511, 681}}}},
      {"a landscape window at 1.5",
       800,
       480,
       SurfaceScale::Fraction(180),
       {1200, 720, {2, {360, 40, 840, 680}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameGeometry frame = host::PlanFrame(240, 320, c.surfaceWidth, c.surfaceHeight, c.scale);
    EXPECT_EQ(frame.bufferWidth, c.frame.bufferWidth);
    EXPECT_EQ(frame.bufferHeight, c.frame.bufferHeight);
    EXPECT_EQ(frame.layout, c.frame.layout);
  }
}

// The compositor's preferred_scale, fed to the listener as it comes: a new
// scale is taken and told once, the same again or a 0 changes nothing.
TEST(FractionalScale, ThePreferredScaleIsTakenAndToldOnceEachTimeItChanges) {
  host::FractionalScale fractional;
  int told = 0;
  fractional.changed = [&] { ++told; };
  EXPECT_FALSE(fractional.Offered()) << "nothing bound";
  EXPECT_EQ(fractional.preferred(), 0u);
  struct Step {
    uint32_t sent;
    uint32_t preferred;
    // The running total of calls to `changed`, not the calls of this step alone.
    int told;
  };
  // The steps share one object, so their order matters: the repeated 180 and the 0 are tested
  // against the 180 already held.
  const Step steps[] = {{180, 180, 1}, {180, 180, 1}, {0, 180, 1}, {150, 150, 2}, {240, 240, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sent);
    // The handler is called directly with the object as its user data and a null protocol object,
    // so no compositor connection is needed.
    host::FractionalScale::PreferredScale(&fractional, nullptr, s.sent);
    EXPECT_EQ(fractional.preferred(), s.preferred);
    EXPECT_EQ(told, s.told);
  }
}

}  // namespace
