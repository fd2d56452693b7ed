#include "user/accelerators.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/accel_resource.h"
#include "kernel/fail.h"
#include "user/message_queue.h"
#include "user/resource_key.h"
#include "user/window.h"

namespace user {

namespace {

struct AcceleratorTable {
  std::vector<kernel::AcceleratorEntry> entries;
};

// The tables loaded so far, a few at most, in a list: a map's insertion
// would be the one call of a start into its part of libstdc++, mapping
// 64 KiB of the library for it.
std::vector<std::pair<ResourceKey, std::unique_ptr<AcceleratorTable>>>& Tables() {
  static std::vector<std::pair<ResourceKey, std::unique_ptr<AcceleratorTable>>> tables;
  return tables;
}

AcceleratorTable* FromHandle(HACCEL handle) {
  for (auto& [key, table] : Tables())
    if (reinterpret_cast<HACCEL>(table.get()) == handle) return table.get();
  return nullptr;
}

}  // namespace

HACCEL LoadAcceleratorTable(HINSTANCE instance, LPCWSTR name) {
  ResourceKey key = KeyFor(instance, name);
  auto& tables = Tables();
  for (const auto& [loaded, table] : tables)
    if (loaded == key) return reinterpret_cast<HACCEL>(table.get());
  HRSRC resource = FindResourceW(instance, name, RT_ACCELERATOR);
  HGLOBAL data = resource ? LoadResource(instance, resource) : nullptr;
  if (!data) return nullptr;
  auto bytes = static_cast<const uint8_t*>(LockResource(data));
  auto entries = kernel::ParseAcceleratorResource({bytes, SizeofResource(instance, resource)});
  if (!entries) return kernel::Fail(ERROR_INVALID_DATA, nullptr);
  auto table = std::make_unique<AcceleratorTable>();
  table->entries = std::move(*entries);
  HACCEL handle = reinterpret_cast<HACCEL>(table.get());
  tables.emplace_back(std::move(key), std::move(table));
  return handle;
}

bool IsAcceleratorTable(HACCEL table) { return FromHandle(table) != nullptr; }

std::optional<WORD> MatchAccelerator(HACCEL handle, const MSG& msg) {
  AcceleratorTable* table = FromHandle(handle);
  if (!table || (msg.message != WM_KEYDOWN && msg.message != WM_CHAR)) return std::nullopt;
  bool control = KeyIsDown(VK_CONTROL);
  bool shift = KeyIsDown(VK_SHIFT);
  for (const kernel::AcceleratorEntry& entry : table->entries) {
    if (entry.flags & FVIRTKEY) {
      // A virtual-key entry matches the key-down with exactly its modifiers.
      if (msg.message != WM_KEYDOWN || entry.key != (msg.wParam & 0xFFFF)) continue;
      if (((entry.flags & FCONTROL) != 0) != control || ((entry.flags & FSHIFT) != 0) != shift) continue;
      if (entry.flags & FALT) continue;  // the device has no Alt key
      return entry.command;
    }
    if (msg.message == WM_CHAR && entry.key == (msg.wParam & 0xFFFF)) return entry.command;
  }
  return std::nullopt;
}

}  // namespace user
