// Update regions and painting: InvalidateRect adds to a window's update
// region, WM_PAINT comes when the queue is otherwise empty, BeginPaint
// hands out a context clipped to what is visible of it, and the screen is
// presented once something was drawn.
#pragma once

#include <windows.h>

#include "gdi/rect.h"
#include "gdi/region.h"

namespace user {

struct Window;

void Invalidate(Window* window, const gdi::Rect* screenRect, bool erase);
// Invalidates, with erasing, what windows other than `except` show of a
// screen area (a window over them went away).
void InvalidateUncovered(const gdi::Rect& area, const Window* except);
gdi::Region VisibleRegion(const Window* window);
HDC BeginPaintInternal(Window* window, PAINTSTRUCT* paint);
Window* NextWindowToPaint();
// Presents the framebuffer when something was drawn since the last present.
void PresentIfDirty();

}  // namespace user
