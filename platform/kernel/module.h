// Modules: a handle and the resources behind it. The main module's
// resources are the program's compiled .res, which the process entry
// hands over before the program starts (the platform itself links no
// program resources); tests and tools register modules of their own
// bytes. Modules live as long as the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <windows.h>

#include "kernel/res_reader.h"

namespace kernel {

struct Module {
  std::vector<uint8_t> ownedBytes;       // a registered module's copy of its .res
  std::span<const uint8_t> bytes;        // the .res the resources point into
  std::vector<ResourceEntry> resources;  // in file order
};

// The language the program's resources carry, and so the one looked for
// first: Japanese (1041).
inline constexpr uint16_t kPreferredLanguage = 0x0411;

// The module of the program itself: no resources until they are set.
HMODULE MainModuleHandle();
// Gives the main module the resources of a .res that lives as long as the
// process (the bytes are not copied). False, and an assert, when they do
// not read.
bool SetMainModuleResources(std::span<const uint8_t> resBytes);

// A new module for a copy of the given .res bytes; null when they are not
// a well-formed .res file.
HMODULE RegisterModule(std::span<const uint8_t> resBytes);

// The module behind a handle, or null for a handle no module has.
const Module* ModuleFromHandle(HMODULE module);

// The resource of this type and name, in the preferred language when there
// is one, else in the neutral language, else in any; null when none.
const ResourceEntry* FindModuleResource(const Module& module, const ResourceId& type, const ResourceId& name);

// The entry a resource handle stands for, when it is one of the module's.
const ResourceEntry* ResourceFromHandle(const Module& module, HRSRC resource);
HRSRC HandleFromResource(const ResourceEntry& entry);

// The bytes of the resource, of any module, that contains the address p,
// or nothing. A template pointer handed to the platform is mapped back to
// its resource this way, so every walk over it knows where the bytes end.
std::optional<std::span<const uint8_t>> FindResourceByAddress(const void* p);

}  // namespace kernel
