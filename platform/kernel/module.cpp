// The module table. A module handle is the address of its Module; the
// table knows every one, so a handle is checked before it is used.
#include "kernel/module.h"

#include <cassert>
#include <functional>
#include <memory>

namespace kernel {

namespace {

// A primary language of 0 is the neutral language.
bool IsNeutralLanguage(uint16_t languageId) { return (languageId & 0x3FF) == 0; }

// Being a function-local static, the table exists from its first use, even when that comes from
// another static's initializer. Each Module sits behind a unique_ptr, so its address, which is its
// handle, stays put while the vector grows.
std::vector<std::unique_ptr<Module>>& ModuleTable() {
  static std::vector<std::unique_ptr<Module>> table;
  return table;
}

HMODULE HandleOf(const Module* module) { return reinterpret_cast<HMODULE>(const_cast<Module*>(module)); }

}  // namespace

Module& MainModule() {
  // The lambda runs once, so later calls answer the same module. It need not be the table's first
  // entry, as RegisterModule may have run before.
  static Module* main = [] {
    ModuleTable().push_back(std::make_unique<Module>());
    return ModuleTable().back().get();
  }();
  return *main;
}

HMODULE MainModuleHandle() { return HandleOf(&MainModule()); }

bool SetMainModuleResources(std::span<const uint8_t> resBytes) {
  std::optional<std::vector<ResourceEntry>> resources = ParseResFile(resBytes);
  assert(resources && "the program's resources are a well-formed .res");
  // Leaving before any assignment keeps the resources the main module already had.
  if (!resources) return false;
  Module& main = MainModule();
  main.ownedBytes.clear();
  main.bytes = resBytes;
  // Resource handles are the addresses of these entries, so handles given out before this
  // assignment must not be used after it.
  main.resources = std::move(*resources);
  return true;
}

HMODULE RegisterModule(std::span<const uint8_t> resBytes) {
  auto module = std::make_unique<Module>();
  module->ownedBytes.assign(resBytes.begin(), resBytes.end());
  // The parse reads the module's own copy, so the caller may free its bytes after the call.
  module->bytes = module->ownedBytes;
  std::optional<std::vector<ResourceEntry>> resources = ParseResFile(module->bytes);
  if (!resources) return nullptr;
  module->resources = std::move(*resources);
  ModuleTable().push_back(std::move(module));
  return HandleOf(ModuleTable().back().get());
}

const Module* ModuleFromHandle(HMODULE handle) {
  if (!handle) return nullptr;
  MainModuleHandle();  // the main module is in the table from the first look on
  for (const std::unique_ptr<Module>& module : ModuleTable())
    if (HandleOf(module.get()) == handle) return module.get();
  return nullptr;
}

const ResourceEntry* FindModuleResource(const Module& module, const ResourceId& type,
                                        const ResourceId& name) {
  const ResourceEntry* neutral = nullptr;
  const ResourceEntry* any = nullptr;
  for (const ResourceEntry& entry : module.resources) {
    if (!entry.type.Matches(type) || !entry.name.Matches(name)) continue;
    // The preferred language ends the search; others are only remembered. Entries 0x0409 then
    // 0x0000 give the neutral 0x0000, while 0x0409 then 0x0407 give 0x0409, the first in file
    // order.
    if (entry.languageId == kPreferredLanguage) return &entry;
    if (!neutral && IsNeutralLanguage(entry.languageId)) neutral = &entry;
    if (!any) any = &entry;
  }
  return neutral ? neutral : any;
}

const ResourceEntry* ResourceFromHandle(const Module& module, HRSRC resource) {
  for (const ResourceEntry& entry : module.resources)
    if (HandleFromResource(entry) == resource) return &entry;
  return nullptr;
}

HRSRC HandleFromResource(const ResourceEntry& entry) {
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&entry));
}

std::optional<std::span<const uint8_t>> FindResourceByAddress(const void* p) {
  if (!p) return std::nullopt;
  MainModuleHandle();
  // std::less orders pointers into unrelated blocks, which the built-in < does not promise.
  std::less<const void*> before;
  for (const std::unique_ptr<Module>& module : ModuleTable()) {
    for (const ResourceEntry& entry : module->resources) {
      if (entry.data.empty()) continue;
      // The end is exclusive: 16 bytes at 0x1000 hold 0x100F but not 0x1010.
      if (!before(p, entry.data.data()) && before(p, entry.data.data() + entry.data.size()))
        return entry.data;
    }
  }
  return std::nullopt;
}

}  // namespace kernel
