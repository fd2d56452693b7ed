/*
 * Does set arithmetic on pixels held as a flat, unordered list of rectangles. The list stays
 * disjoint and free of empty entries: Add cuts new area against what is held, while subtracting
 * and intersecting only shrink it. Touching rectangles are not merged, so repeated cuts can
 * lengthen the list.
 */
#include "gdi/region.h"

namespace gdi {

namespace {

// Appends to `out` the parts of `r` that lie outside `cut`: at most four
// rectangles, the bands above and below and the pieces left and right.
void AppendDifference(const Rect& r, const Rect& cut, std::vector<Rect>& out) {
  Rect overlap = Intersect(r, cut);
  if (overlap.Empty()) {
    out.push_back(r);
    return;
  }
  // The bands span r's full width and the side pieces only the overlap's rows, so none share a
  // corner: cutting {2,2,4,4} from {0,0,6,6} leaves {0,0,6,2}, {0,4,6,6}, {0,2,2,4} and {4,2,6,4}.
  if (r.top < overlap.top) out.push_back({r.left, r.top, r.right, overlap.top});
  if (overlap.bottom < r.bottom) out.push_back({r.left, overlap.bottom, r.right, r.bottom});
  if (r.left < overlap.left) out.push_back({r.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < r.right) out.push_back({overlap.right, overlap.top, r.right, overlap.bottom});
}

}  // namespace

Rect Region::Bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = Union(b, r);
  return b;
}

bool Region::Contains(int x, int y) const {
  for (const Rect& r : rects_)
    if (r.Contains(x, y)) return true;
  return false;
}

void Region::Add(const Rect& r) {
  if (r.Empty()) return;
  // Keep the rectangles disjoint: add only what no rectangle covers yet.
  std::vector<Rect> pieces{r};
  for (const Rect& have : rects_) {
    std::vector<Rect> rest;
    for (const Rect& p : pieces) AppendDifference(p, have, rest);
    pieces.swap(rest);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Add(const Region& other) {
  // If other is this region, each rectangle is already covered, so Add returns before inserting
  // and the iterators stay valid.
  for (const Rect& r : other.rects_) Add(r);
}

void Region::Subtract(const Rect& cut) {
  if (cut.Empty() || rects_.empty()) return;
  std::vector<Rect> rest;
  rest.reserve(rects_.size() + 4);
  for (const Rect& r : rects_) AppendDifference(r, cut, rest);
  rects_.swap(rest);
}

void Region::IntersectWith(const Rect& clip) {
  std::vector<Rect> kept;
  kept.reserve(rects_.size());
  for (const Rect& r : rects_) {
    Rect i = Intersect(r, clip);
    if (!i.Empty()) kept.push_back(i);
  }
  rects_.swap(kept);
}

void Region::IntersectWith(const Region& other) {
  std::vector<Rect> kept;
  for (const Rect& a : rects_)
    for (const Rect& b : other.rects_) {
      // Both lists are disjoint, so results of different pairs cannot overlap and need no Add.
      Rect i = Intersect(a, b);
      if (!i.Empty()) kept.push_back(i);
    }
  rects_.swap(kept);
}

void Region::Offset(int dx, int dy) {
  for (Rect& r : rects_) r = r.Offset(dx, dy);
}

}  // namespace gdi
