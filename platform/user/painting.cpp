// Update regions and painting. InvalidateRect adds to a window's update
// region; WM_PAINT comes when the queue is otherwise empty; BeginPaint
// hands out a context clipped to the visible part of the update region,
// erases it first through WM_ERASEBKGND when that was asked for, and
// validates the region.
#include "user/painting.h"

#include "gdi/device_context.h"
#include "host/screen.h"
#include "user/desktop.h"
#include "user/message_queue.h"
#include "user/window.h"

namespace user {

namespace {

bool SeenOnScreen(const Window* w) {
  for (; w; w = w->parent)
    if (!IsShown(w) || w->destroyed) return false;
  return true;
}

// Subtracts from `region` the shown windows of `siblings` that lie above
// `window`.
void SubtractSiblingsAbove(gdi::Region& region, const std::vector<Window*>& siblings, const Window* window) {
  bool above = false;
  for (const Window* s : siblings) {
    if (s == window) {
      above = true;
      continue;
    }
    if (above && IsShown(s)) region.Subtract(s->rect);
  }
}

Window* FirstNeedingPaint(const std::vector<Window*>& windows) {
  for (Window* w : windows) {
    if (!IsShown(w) || w->destroyed) continue;
    if (!w->update.Empty()) return w;
    if (Window* child = FirstNeedingPaint(w->children)) return child;
  }
  return nullptr;
}

}  // namespace

// Children of a window without WS_CLIPCHILDREN are drawn over by their
// parent, so they are invalidated with it.
void Invalidate(Window* w, const gdi::Rect* screenRect, bool erase) {
  if (!SeenOnScreen(w)) return;
  gdi::Rect area = screenRect ? gdi::Intersect(*screenRect, w->rect) : w->rect;
  if (area.Empty()) return;
  w->update.Add(area);
  if (erase) w->eraseNeeded = true;
  if (!(w->style & WS_CLIPCHILDREN))
    for (Window* child : w->children) Invalidate(child, &area, erase);
}

void InvalidateUncovered(const gdi::Rect& area, const Window* except) {
  if (except->parent) {
    // The parent shows through where a child went away.
    Invalidate(except->parent, &area, true);
    return;
  }
  for (Window* w : TopLevelWindows()) {
    if (w == except) break;  // windows above it lost nothing
    Invalidate(w, &area, true);
  }
}

gdi::Region VisibleRegion(const Window* w) {
  if (!SeenOnScreen(w)) return {};
  gdi::Region region(w->rect);
  for (const Window* a = w; a; a = a->parent) {
    if (a->parent) {
      region.IntersectWith(a->parent->rect);
      SubtractSiblingsAbove(region, a->parent->children, a);
    } else {
      SubtractSiblingsAbove(region, TopLevelWindows(), a);
    }
  }
  if (w->style & WS_CLIPCHILDREN)
    for (const Window* child : w->children)
      if (IsShown(child)) region.Subtract(child->rect);
  region.IntersectWith(gdi::Screen().Bounds());
  return region;
}

HDC BeginPaintInternal(Window* w, PAINTSTRUCT* paint) {
  gdi::Region clip = VisibleRegion(w);
  clip.IntersectWith(w->update);
  gdi::Rect bounds = w->update.Bounds();
  bool erase = w->eraseNeeded;
  w->update.Clear();
  w->eraseNeeded = false;
  HDC dc = gdi::CreateDeviceContext(reinterpret_cast<uintptr_t>(w->handle), w->rect.left, w->rect.top, clip);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  gdi::Rect local = bounds.Offset(-w->rect.left, -w->rect.top);
  paint->rcPaint = RECT{local.left, local.top, local.right, local.bottom};
  paint->fErase = TRUE;  // the procedure still has to erase
  if (erase) paint->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

Window* NextWindowToPaint() { return FirstNeedingPaint(TopLevelWindows()); }

void PresentIfDirty() {
  host::Screen* screen = CurrentScreen();
  gdi::Framebuffer& framebuffer = gdi::Screen();
  if (!screen || framebuffer.Dirty().Empty()) return;
  screen->Present(framebuffer, framebuffer.TakeDirty());
}

}  // namespace user
