// GDI objects (brushes, pens, fonts, bitmaps) and their handles. Stock
// objects are fixed handles that are never counted, deleted or freed;
// every other object is live from its creation until DeleteObject, and the
// count of live objects is what leak tests read.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace gdi {

enum class ObjectKind : uint8_t { Brush, Pen, Font, Bitmap };

struct Object {
  ObjectKind kind = ObjectKind::Brush;
  bool hollow = false;  // NULL_BRUSH / NULL_PEN: draws nothing
  bool stock = false;
  uint32_t pixel = 0;  // 0x00RRGGBB of a brush or pen
  int selections = 0;  // device contexts that have it selected
  // A bitmap's image: width x height pixels as 0x00RRGGBB, top row first.
  // SelectObject refuses it: there are no memory contexts to select it into.
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels{};
};

HGDIOBJ StockObject(int index);
Object* LookupObject(HGDIOBJ handle);
// A handle of its own for a copy of `object`; null when every object
// handle is taken.
HGDIOBJ CreateObject(const Object& object);
// Frees a non-stock object that no device context has selected.
bool DestroyObject(HGDIOBJ handle);
int LiveObjectCount();

}  // namespace gdi
