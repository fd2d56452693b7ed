// The screen beside a fresh paint of every window, for the tests and the
// monkey that run the real windows on the headless screen: the picture is
// what the windows draw, so every window painted afresh gives the pixels
// already presented, and a part left unpainted after something changed
// under it, or drawn outside a paint, shows as a difference.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "host/headless/headless_screen.h"

namespace testing_support {

// Where the presented frame and a fresh paint of it part.
struct PaintDifference {
  long pixels = 0;      // how many differ
  int x = 0, y = 0;     // the first that differs, in reading order
  uint32_t shown = 0;   // its colour as presented, 0x00RRGGBB
  uint32_t afresh = 0;  // and as a fresh paint gives it
};

// "12 pixels, the first at (3,40) (0xFFFFFF, afresh 0x000000)", for
// failures of the tests and the monkey alike.
void PrintTo(const PaintDifference& difference, std::ostream* out);

// The whole presented frame into `pixels`, row by row. The buffer is
// kept by the caller: one who looks often keeps it from one look to the
// next, as a frame is larger than what the allocator keeps at hand.
void CopyPresentedFrame(const host::HeadlessScreen& screen, std::vector<uint32_t>* pixels);

// Copies the presented frame into `shown`, invalidates every shown
// top-level window with its background, pumps until idle and copies what
// is then presented into `afresh`; nothing when the two are the same. Call
// it while the program waits with no input queued: the pump would take
// that too.
std::optional<PaintDifference> DifferenceFromFreshPaint(const host::HeadlessScreen& screen,
                                                        std::vector<uint32_t>* shown,
                                                        std::vector<uint32_t>* afresh);

}  // namespace testing_support
