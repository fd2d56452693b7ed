/*
 * Keeps device contexts in a handle table that owns them. Creation selects stock objects into the
 * new context and destruction deselects what it holds, both through Select. That maintains the
 * selection counts by which DestroyObject refuses an object still in use.
 */
#include "gdi/device_context.h"

#include <memory>

#include "gdi/objects.h"
#include "kernel/handle_table.h"

namespace gdi {

namespace {

using DcTable = kernel::HandleTable<HDC, std::unique_ptr<DeviceContext>>;

DcTable& Table() {
  static DcTable table(kernel::kDeviceContextHandles);
  return table;
}

// The old object is released before the new one is counted, so selecting the same object again
// leaves its count unchanged.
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
  HDC handle = Table().Add(std::move(dc));
  if (!handle) return nullptr;  // every context handle is taken
  DeviceContext& made = *LookupDeviceContext(handle);
  // Selected only once the handle exists, so a failed creation raises no counts.
  Select(made.brush, StockObject(WHITE_BRUSH));
  Select(made.pen, StockObject(BLACK_PEN));
  Select(made.font, StockObject(SYSTEM_FONT));
  return handle;
}

DeviceContext* LookupDeviceContext(HDC handle) {
  std::unique_ptr<DeviceContext>* dc = Table().Find(handle);
  return dc ? dc->get() : nullptr;
}

bool DestroyDeviceContext(HDC handle) {
  DeviceContext* dc = LookupDeviceContext(handle);
  if (!dc) return false;
  // Without this the counts would stay raised and DestroyObject would keep refusing these objects.
  Select(dc->brush, nullptr);
  Select(dc->pen, nullptr);
  Select(dc->font, nullptr);
  Table().Remove(handle);
  return true;
}

int LiveDeviceContextCount() { return static_cast<int>(Table().Count()); }

}  // namespace gdi
