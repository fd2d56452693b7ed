/*
 * Moves a logical rectangle to its screen position and fills its overlap with each rectangle of
 * the context's clip.
 */
#include "gdi/fill.h"

#include "gdi/framebuffer.h"

namespace gdi {

void FillClipped(const DeviceContext& dc, const Rect& screenArea, uint32_t pixel) {
  if (screenArea.Empty()) return;
  Framebuffer& screen = Screen();
  for (const Rect& c : dc.clip.Rects()) screen.Fill(Intersect(screenArea, c), pixel);
}

bool FillSolid(HDC hdc, const RECT& area, COLORREF color) {
  DeviceContext* dc = LookupDeviceContext(hdc);
  if (!dc) return false;
  // With the origin at (10, 20), the area (0, 0, 5, 5) becomes (10, 20, 15, 25).
  Rect screenArea{area.left + dc->originX, area.top + dc->originY, area.right + dc->originX,
                  area.bottom + dc->originY};
  FillClipped(*dc, screenArea, PixelFromColorRef(color));
  return true;
}

}  // namespace gdi
