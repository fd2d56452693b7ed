// GDI objects (brushes, pens, fonts) and their handles. Stock objects are
// fixed handles that are never counted, deleted or freed; every other
// object is live from its creation until DeleteObject, and the count of
// live objects is what leak tests read.
#pragma once

#include <windows.h>

#include <cstdint>

namespace gdi {

enum class ObjectKind : uint8_t { Brush, Pen, Font };

struct Object {
  ObjectKind kind = ObjectKind::Brush;
  bool hollow = false;  // NULL_BRUSH / NULL_PEN: draws nothing
  bool stock = false;
  uint32_t pixel = 0;  // 0x00RRGGBB of a brush or pen
  int selections = 0;  // device contexts that have it selected
};

HGDIOBJ StockObject(int index);
Object* LookupObject(HGDIOBJ handle);
HGDIOBJ CreateObject(const Object& object);
// Frees a non-stock object that no device context has selected.
bool DestroyObject(HGDIOBJ handle);
int LiveObjectCount();

}  // namespace gdi
