/*
 * Gives control window procedures their shared geometry, frame drawing and message defaults. What
 * a control does not handle itself goes to ControlDefaultProc, which adds repaints and a capture
 * release around DefaultProcessing. Repaint only invalidates, so the drawing is left to the
 * control's WM_PAINT.
 */
#include "user/control_drawing.h"

#include "gdi/fill.h"
#include "user/default_processing.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/painting.h"

namespace user {

RECT ClientRectOf(const Window* control) { return RECT{0, 0, control->rect.Width(), control->rect.Height()}; }

RECT Inset(const RECT& area, int by) {
  return RECT{area.left + by, area.top + by, area.right - by, area.bottom - by};
}

// Four bands: the top and bottom ones across the whole width, the side ones
// between them.
void DrawFrame(HDC dc, const RECT& area, int thickness, COLORREF color) {
  gdi::FillSolid(dc, {area.left, area.top, area.right, area.top + thickness}, color);
  gdi::FillSolid(dc, {area.left, area.bottom - thickness, area.right, area.bottom}, color);
  // The side bands leave out the corners, which are already filled: with thickness 2 on a 10 by 10
  // area they cover rows 2 to 7.
  gdi::FillSolid(dc, {area.left, area.top + thickness, area.left + thickness, area.bottom - thickness},
                 color);
  gdi::FillSolid(dc, {area.right - thickness, area.top + thickness, area.right, area.bottom - thickness},
                 color);
}

void Repaint(Window* control) { Invalidate(control, nullptr, false); }

LRESULT ControlDefaultProc(Window* control, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENABLE:
      // Only this control's own capture is released; one held by another window stays.
      if (!wParam && CaptureWindow() == control) SetCaptureInternal(nullptr);
      Repaint(control);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = DefaultProcessing(control, message, wParam, lParam);
      if (!control->destroyed) Repaint(control);
      return result;
    }
    default: return DefaultProcessing(control, message, wParam, lParam);
  }
}

Window* NotifyParent(HWND handle, WORD code) {
  Window* control = FromHandle(handle);
  if (!control) return nullptr;
  if (control->parent)
    Send(control->parent, WM_COMMAND, MAKEWPARAM(LOWORD(control->id), code),
         reinterpret_cast<LPARAM>(handle));
  // The handle is looked up afresh because `control` may dangle once the parent's handler has run.
  return FromHandle(handle);
}

}  // namespace user
