// What the three controls share: filling and framing their faces with the
// platform's own drawing functions, their state in the window's data slot,
// and telling the parent what happened.
#pragma once

#include <windows.h>

#include <cassert>
#include <memory>

#include "user/window.h"

namespace user {

// The client area of a control: (0, 0) to its size.
RECT ClientRectOf(const Window* control);
// `area` moved in by `by` pixels on every side.
RECT Inset(const RECT& area, int by);
// The common part of two rectangles; empty (all 0) when they do not meet.
RECT IntersectRects(const RECT& a, const RECT& b);

// Fills `area` (client coordinates, right and bottom exclusive) in one colour.
void FillSolid(HDC dc, const RECT& area, COLORREF color);
// A frame `thickness` pixels wide along the inside of `area`'s edges.
void DrawFrame(HDC dc, const RECT& area, int thickness, COLORREF color);

// Repaints the whole control; it fills every pixel, so nothing is erased.
void Repaint(Window* control);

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
