/*
 * Tells whether the picture on the headless screen is what its windows would draw anew. The
 * presented frame is copied flat into the caller's buffer, the windows are invalidated and pumped,
 * and the result is copied into a second buffer to be compared pixel by pixel. The difference
 * found goes back as a position, two colours and a count, which PrintTo turns into text.
 */
#include "tests/support/fresh_paint.h"

#include <windows.h>

#include <cstdio>
#include <span>

#include "user/message_queue.h"
#include "user/painting.h"
#include "user/window.h"

namespace testing_support {

void PrintTo(const PaintDifference& difference, std::ostream* out) {
  char text[96];
  std::snprintf(text, sizeof text, "%ld pixels, the first at (%d,%d) (0x%06X, afresh 0x%06X)", difference.pixels,
                difference.x, difference.y, difference.shown, difference.afresh);
  *out << text;
}

void CopyPresentedFrame(const host::HeadlessScreen& screen, std::vector<uint32_t>* pixels) {
  pixels->clear();
  for (int y = 0; y < screen.Height(); ++y) {
    std::span<const uint32_t> row = screen.PresentedRow(0, y, screen.Width());
    pixels->insert(pixels->end(), row.begin(), row.end());
  }
}

std::optional<PaintDifference> DifferenceFromFreshPaint(const host::HeadlessScreen& screen,
                                                        std::vector<uint32_t>* shown,
                                                        std::vector<uint32_t>* afresh) {
  CopyPresentedFrame(screen, shown);
  // Handles are gathered first and looked up again below, so a window gone by then is skipped and
  // no stale pointer is used.
  std::vector<HWND> windows;
  for (user::Window* w : user::TopLevelWindows())
    if (!w->destroyed && user::IsShown(w)) windows.push_back(w->handle);
  for (HWND handle : windows)
    if (user::Window* w = user::FromHandle(handle)) user::Invalidate(w, nullptr, true);
  user::PumpUntilIdle();
  CopyPresentedFrame(screen, afresh);
  if (*shown == *afresh) return std::nullopt;
  PaintDifference difference;
  size_t first = 0;
  // Walking from the end leaves the lowest differing index in `first`. At a width of 240, index
  // 9603 becomes x 3, y 40.
  for (size_t i = shown->size(); i-- > 0;)
    if ((*shown)[i] != (*afresh)[i]) {
      first = i;
      ++difference.pixels;
    }
  difference.x = static_cast<int>(first % static_cast<size_t>(screen.Width()));
  difference.y = static_cast<int>(first / static_cast<size_t>(screen.Width()));
  difference.shown = (*shown)[first];
  difference.afresh = (*afresh)[first];
  return difference;
}

}  // namespace testing_support
