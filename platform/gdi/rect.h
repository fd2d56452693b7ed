// Integer rectangles in pixels, right and bottom exclusive.
#pragma once

#include <algorithm>

namespace gdi {

// Does the rectangle arithmetic, treating zero-sized or inverted edges as empty, which Intersect
// and Union both check before returning a result.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Rect&) const = default;
};

inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that miss each other give inverted edges, such as left 10 and right 5; returning {}
  // makes all empty results compare equal.
  if (r.Empty()) return {};
  return r;
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
inline Rect Union(const Rect& a, const Rect& b) {
  // Lets callers accumulate from a default Rect, whose zero corner would otherwise stretch the
  // result to (0, 0).
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace gdi
