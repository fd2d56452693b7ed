// A region: a set of pixels kept as disjoint rectangles. Update regions of
// windows and the clipping of device contexts are regions.
#pragma once

#include <span>
#include <vector>

#include "gdi/rect.h"

namespace gdi {

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r) { Add(r); }

  bool Empty() const { return rects_.empty(); }
  std::span<const Rect> Rects() const { return rects_; }
  Rect Bounds() const;
  bool Contains(int x, int y) const;

  void Clear() { rects_.clear(); }
  // Adds the pixels of r that the region does not hold yet.
  void Add(const Rect& r);
  void Add(const Region& other);
  // Removes the pixels of r.
  void Subtract(const Rect& r);
  // Keeps only the pixels inside r.
  void IntersectWith(const Rect& r);
  void IntersectWith(const Region& other);
  void Offset(int dx, int dy);

 private:
  std::vector<Rect> rects_;
};

}  // namespace gdi
