/*
 * Resolves GDI handles to objects from two sources: a fixed array for stock objects and a handle
 * table for created ones. LookupObject picks the source by whether the value lies in the stock
 * range. Device contexts raise and lower the selection counts through the pointer it returns, and
 * DestroyObject reads them to decide whether an object may go.
 */
#include "gdi/objects.h"

#include <array>

#include "kernel/handle_table.h"

namespace gdi {

namespace {

// Handle values: stock objects sit at fixed places of their range, index by
// index; created objects take theirs from the table of their own range.
constexpr kernel::HandleRange kStock = kernel::kStockObjectHandles;
// SYSTEM_FONT is 13, so there are 14 slots; 9 to 12 stay undefined and StockObject answers null
// for them.
constexpr int kStockCount = SYSTEM_FONT + 1;
static_assert(static_cast<size_t>(kStockCount) <= kStock.count, "every stock object has a handle");

struct StockTable {
  std::array<Object, kStockCount> objects{};
  std::array<bool, kStockCount> defined{};

  StockTable() {
    auto brush = [&](int i, uint32_t pixel, bool hollow = false) {
      objects[i] = {ObjectKind::Brush, hollow, true, pixel, 0};
      defined[i] = true;
    };
    auto pen = [&](int i, uint32_t pixel, bool hollow = false) {
      objects[i] = {ObjectKind::Pen, hollow, true, pixel, 0};
      defined[i] = true;
    };
    brush(WHITE_BRUSH, 0xFFFFFF);
    brush(LTGRAY_BRUSH, 0xC0C0C0);
    brush(GRAY_BRUSH, 0x808080);
    brush(DKGRAY_BRUSH, 0x404040);
    brush(BLACK_BRUSH, 0x000000);
    brush(NULL_BRUSH, 0, true);
    pen(WHITE_PEN, 0xFFFFFF);
    pen(BLACK_PEN, 0x000000);
    pen(NULL_PEN, 0, true);
    objects[SYSTEM_FONT] = {ObjectKind::Font, false, true, 0, 0};
    defined[SYSTEM_FONT] = true;
  }
};

StockTable& Stock() {
  static StockTable table;
  return table;
}

using ObjectTable = kernel::HandleTable<HGDIOBJ, Object>;

ObjectTable& Objects() {
  static ObjectTable objects(kernel::kObjectHandles);  // created and not yet deleted
  return objects;
}

}  // namespace

HGDIOBJ StockObject(int index) {
  if (index < 0 || index >= kStockCount || !Stock().defined[index]) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStock.base + static_cast<uintptr_t>(index) * kStock.stride);
}

Object* LookupObject(HGDIOBJ handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value >= kStock.base && value < kStock.End()) {
    // A value between two slots is no handle, and the division below would round it down to a
    // neighbour: with a stride of 4, base + 6 would pass for index 1.
    if ((value - kStock.base) % kStock.stride != 0) return nullptr;
    size_t index = (value - kStock.base) / kStock.stride;
    return index < static_cast<size_t>(kStockCount) && Stock().defined[index] ? &Stock().objects[index]
                                                                              : nullptr;
  }
  return Objects().Find(handle);
}

HGDIOBJ CreateObject(const Object& object) {
  Object created = object;
  // A copy of a stock or selected object would otherwise inherit the marks that make DestroyObject
  // refuse it.
  created.stock = false;
  created.selections = 0;
  return Objects().Add(std::move(created));
}

bool DestroyObject(HGDIOBJ handle) {
  Object* object = LookupObject(handle);
  // A context stores only the handle, so freeing a selected object would leave the context holding
  // a dead one.
  if (!object || object->stock || object->selections > 0) return false;
  return Objects().Remove(handle);  // a bitmap's pixels go with it
}

int LiveObjectCount() { return static_cast<int>(Objects().Count()); }

}  // namespace gdi
