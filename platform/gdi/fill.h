// Filling rectangles in one colour through a context's clip: the work of
// FillRect, and the platform's own drawing of its bars, boxes and
// controls, which fills in a colour without making a brush for it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gdi/device_context.h"
#include "gdi/rect.h"

namespace gdi {

// Fills the parts of a screen rectangle that the context may draw on.
void FillClipped(const DeviceContext& dc, const Rect& screenArea, uint32_t pixel);

// Fills `area` (the context's logical coordinates, right and bottom
// exclusive) in `color`, as FillRect with a solid brush of that colour
// does. False for a handle that is no context.
bool FillSolid(HDC dc, const RECT& area, COLORREF color);

}  // namespace gdi
