#include "gdi/objects.h"

#include <array>
#include <vector>

namespace gdi {

namespace {

// Handle values: stock objects sit at kStockBase + index * 16, created
// objects at kObjectBase + slot * 16, so a handle from another family or a
// stray number never resolves.
constexpr uintptr_t kStockBase = 0x7000;
constexpr uintptr_t kObjectBase = 0x100000;
constexpr uintptr_t kStride = 16;
constexpr int kStockCount = SYSTEM_FONT + 1;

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

struct Slot {
  bool live = false;
  Object object;
};

std::vector<Slot>& Slots() {
  static std::vector<Slot> slots;
  return slots;
}

std::vector<size_t>& FreeSlots() {
  static std::vector<size_t> free;
  return free;
}

int g_liveObjects = 0;  // created and not yet deleted

}  // namespace

HGDIOBJ StockObject(int index) {
  if (index < 0 || index >= kStockCount || !Stock().defined[index]) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index) * kStride);
}

Object* LookupObject(HGDIOBJ handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value >= kStockBase && value < kStockBase + kStockCount * kStride) {
    if ((value - kStockBase) % kStride != 0) return nullptr;
    size_t index = (value - kStockBase) / kStride;
    return Stock().defined[index] ? &Stock().objects[index] : nullptr;
  }
  if (value < kObjectBase || (value - kObjectBase) % kStride != 0) return nullptr;
  size_t slot = (value - kObjectBase) / kStride;
  auto& slots = Slots();
  if (slot >= slots.size() || !slots[slot].live) return nullptr;
  return &slots[slot].object;
}

HGDIOBJ CreateObject(const Object& object) {
  auto& slots = Slots();
  size_t slot;
  if (!FreeSlots().empty()) {
    slot = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    slot = slots.size();
    slots.emplace_back();
  }
  slots[slot].live = true;
  slots[slot].object = object;
  slots[slot].object.stock = false;
  slots[slot].object.selections = 0;
  ++g_liveObjects;
  return reinterpret_cast<HGDIOBJ>(kObjectBase + slot * kStride);
}

bool DestroyObject(HGDIOBJ handle) {
  Object* object = LookupObject(handle);
  if (!object || object->stock || object->selections > 0) return false;
  size_t slot = (reinterpret_cast<uintptr_t>(handle) - kObjectBase) / kStride;
  Slots()[slot].live = false;
  Slots()[slot].object = {};  // a bitmap's pixels go now, not when the slot is reused
  FreeSlots().push_back(slot);
  --g_liveObjects;
  return true;
}

int LiveObjectCount() { return g_liveObjects; }

}  // namespace gdi
