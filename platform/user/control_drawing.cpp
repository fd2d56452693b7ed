#include "user/control_drawing.h"
#include "user/message_queue.h"
#include "user/painting.h"

#include <algorithm>

namespace user {

RECT ClientRectOf(const Window* control) { return RECT{0, 0, control->rect.Width(), control->rect.Height()}; }

RECT Inset(const RECT& area, int by) {
  return RECT{area.left + by, area.top + by, area.right - by, area.bottom - by};
}

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}

void FillSolid(HDC dc, const RECT& area, COLORREF color) {
  if (area.right <= area.left || area.bottom <= area.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Four bands: the top and bottom ones across the whole width, the side ones
// between them.
void DrawFrame(HDC dc, const RECT& area, int thickness, COLORREF color) {
  FillSolid(dc, {area.left, area.top, area.right, area.top + thickness}, color);
  FillSolid(dc, {area.left, area.bottom - thickness, area.right, area.bottom}, color);
  FillSolid(dc, {area.left, area.top + thickness, area.left + thickness, area.bottom - thickness}, color);
  FillSolid(dc, {area.right - thickness, area.top + thickness, area.right, area.bottom - thickness}, color);
}

void Repaint(Window* control) { Invalidate(control, nullptr, false); }

Window* NotifyParent(HWND handle, WORD code) {
  Window* control = FromHandle(handle);
  if (!control) return nullptr;
  if (control->parent)
    Send(control->parent, WM_COMMAND, MAKEWPARAM(LOWORD(control->id), code),
         reinterpret_cast<LPARAM>(handle));
  return FromHandle(handle);
}

}  // namespace user
