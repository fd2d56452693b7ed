// What the three controls share: filling and framing their faces with the
// platform's own drawing functions, their state in the window's data slot,
// and telling the parent what happened.
#pragma once

#include <windows.h>

#include <cassert>
#include <memory>

#include "gdi/rect.h"
#include "user/window.h"

namespace user {

// The client area of a control: (0, 0) to its size.
RECT ClientRectOf(const Window* control);
// `area` moved in by `by` pixels on every side.
RECT Inset(const RECT& area, int by);
// The common part of two rectangles; empty (all 0) when they do not meet.
inline RECT Intersect(const RECT& a, const RECT& b) {
  gdi::Rect r = gdi::Intersect({a.left, a.top, a.right, a.bottom}, {b.left, b.top, b.right, b.bottom});
  return RECT{r.left, r.top, r.right, r.bottom};
}
// A frame `thickness` pixels wide along the inside of `area`'s edges.
void DrawFrame(HDC dc, const RECT& area, int thickness, COLORREF color);

// Repaints the whole control; it fills every pixel, so nothing is erased.
void Repaint(Window* control);

// What the three controls do by default: a disabled control lets the
// capture go, and a control is repainted when it is enabled, disabled or
// given a new text; everything else goes to the default processing.
LRESULT ControlDefaultProc(Window* control, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND with the control's id and `code` to its parent, when it
// has one. The parent may destroy the control meanwhile: answers the
// control again, or null when it is gone.
Window* NotifyParent(HWND control, WORD code);

// The control's own state, made at its first use.
template <typename T>
T& ControlState(Window* control) {
  if (!control->data) control->data = std::make_unique<T>();
  T* state = control->DataAs<T>();
  assert(state && "a control's data slot holds its own state only");
  return *state;
}

}  // namespace user
