#include "gdi/device_context.h"

#include <memory>
#include <unordered_map>

#include "gdi/objects.h"

namespace gdi {

namespace {

constexpr uintptr_t kDcBase = 0x200000;
constexpr uintptr_t kDcStride = 16;

struct DcTable {
  std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> live;
  uintptr_t next = kDcBase;
};

DcTable& Table() {
  static DcTable table;
  return table;
}

void Select(HGDIOBJ& slot, HGDIOBJ object) {
  if (Object* old = LookupObject(slot)) --old->selections;
  slot = object;
  if (Object* now = LookupObject(slot)) ++now->selections;
}

}  // namespace

Framebuffer& Screen() {
  static Framebuffer screen(240, 320);
  return screen;
}

HDC CreateDeviceContext(uintptr_t window, int originX, int originY, const Region& clip) {
  auto dc = std::make_unique<DeviceContext>();
  dc->window = window;
  dc->originX = originX;
  dc->originY = originY;
  dc->clip = clip;
  Select(dc->brush, StockObject(WHITE_BRUSH));
  Select(dc->pen, StockObject(BLACK_PEN));
  Select(dc->font, StockObject(SYSTEM_FONT));
  DcTable& table = Table();
  uintptr_t value = table.next;
  table.next += kDcStride;
  table.live.emplace(value, std::move(dc));
  return reinterpret_cast<HDC>(value);
}

DeviceContext* LookupDeviceContext(HDC dc) {
  auto& live = Table().live;
  auto it = live.find(reinterpret_cast<uintptr_t>(dc));
  return it == live.end() ? nullptr : it->second.get();
}

bool DestroyDeviceContext(HDC handle) {
  auto& live = Table().live;
  auto it = live.find(reinterpret_cast<uintptr_t>(handle));
  if (it == live.end()) return false;
  DeviceContext& dc = *it->second;
  Select(dc.brush, nullptr);
  Select(dc.pen, nullptr);
  Select(dc.font, nullptr);
  live.erase(it);
  return true;
}

int LiveDeviceContextCount() { return static_cast<int>(Table().live.size()); }

}  // namespace gdi
