// The resource functions of the platform: modules, finding, loading and
// sizing resources, and strings. A null module means the program's own, as
// on the platform; a resource's loaded form is simply the address of its
// bytes, which stay put for the life of the process.
#include <cstring>

#include <windows.h>

#include "kernel/byte_reader.h"
#include "kernel/fail.h"
#include "kernel/module.h"

namespace {

using kernel::ByteReader;
using kernel::Fail;
using kernel::Module;
using kernel::ResourceEntry;
using kernel::ResourceId;

constexpr int kStringsPerBundle = 16;

// The module a call names: its own handle, or the main module for null.
const Module* ModuleForCall(HMODULE module) {
  return kernel::ModuleFromHandle(module ? module : kernel::MainModuleHandle());
}

ResourceId IdFromName(LPCWSTR name) {
  if (IS_INTRESOURCE(name))
    return ResourceId::Ordinal(static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(name)));
  return ResourceId::Name(name);
}

// Why a lookup found nothing: the module has no resources at all, none of
// this type, or none of this name.
DWORD WhyNotFound(const Module& module, const ResourceId& type) {
  if (module.resources.empty()) return ERROR_RESOURCE_DATA_NOT_FOUND;
  for (const ResourceEntry& entry : module.resources)
    if (entry.type.Matches(type)) return ERROR_RESOURCE_NAME_NOT_FOUND;
  return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

// The UTF-16 units (not terminated) of string `index` of a bundle: sixteen
// counted strings, each a length word followed by that many units. Nothing
// when the bundle is cut short.
std::optional<std::span<const uint8_t>> StringFromBundle(std::span<const uint8_t> bundle, int index) {
  ByteReader in(bundle);
  for (int i = 0; i < kStringsPerBundle; ++i) {
    uint16_t length = 0;
    std::span<const uint8_t> units;
    if (!in.ReadWord(length) || !in.ReadBytes(size_t{length} * 2, units)) return std::nullopt;
    if (i == index) return units;
  }
  return std::nullopt;
}

}  // namespace

// Only the program's own module has a handle to give; a module of another
// name does not exist here.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName) return Fail(ERROR_MOD_NOT_FOUND, nullptr);
  return kernel::MainModuleHandle();
}

// Names and types are an ordinal (MAKEINTRESOURCE) or a string, compared
// without regard to ASCII case. Of several languages the Japanese one wins,
// then the neutral one, then the first in the file.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  const Module* m = ModuleForCall(module);
  if (!m) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (!name || !type) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  ResourceId typeId = IdFromName(type);
  const ResourceEntry* entry = kernel::FindModuleResource(*m, typeId, IdFromName(name));
  if (!entry) return Fail(WhyNotFound(*m, typeId), nullptr);
  return kernel::HandleFromResource(*entry);
}

// The resource's bytes are already in memory; loading answers their address.
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const Module* m = ModuleForCall(module);
  if (!m) return Fail(ERROR_INVALID_HANDLE, nullptr);
  const ResourceEntry* entry = kernel::ResourceFromHandle(*m, resource);
  if (!entry) return Fail(ERROR_INVALID_HANDLE, nullptr);
  return const_cast<uint8_t*>(entry->data.data());
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const Module* m = ModuleForCall(module);
  if (!m) return Fail(ERROR_INVALID_HANDLE);
  const ResourceEntry* entry = kernel::ResourceFromHandle(*m, resource);
  if (!entry) return Fail(ERROR_INVALID_HANDLE);
  return static_cast<DWORD>(entry->data.size());
}

LPVOID LockResource(HGLOBAL resourceData) {
  if (!resourceData) return Fail(ERROR_INVALID_HANDLE, nullptr);
  return resourceData;
}

// String `id` is entry id % 16 of the string bundle named id / 16 + 1.
// With bufferMax 0 the buffer receives a read-only pointer to the string in
// the resource (not terminated) and the answer is its length; otherwise at
// most bufferMax - 1 units and a terminator are copied and the answer is
// the number of units copied. A missing or empty string answers 0.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  const Module* m = ModuleForCall(instance);
  if (!m) return Fail(ERROR_INVALID_HANDLE);
  if (!buffer || bufferMax < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (id > 0xFFFF) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);

  ResourceId type = IdFromName(RT_STRING);
  ResourceId bundle = ResourceId::Ordinal(static_cast<uint16_t>(id / kStringsPerBundle + 1));
  const ResourceEntry* entry = kernel::FindModuleResource(*m, type, bundle);
  if (!entry) return Fail(WhyNotFound(*m, type));
  std::optional<std::span<const uint8_t>> units =
      StringFromBundle(entry->data, static_cast<int>(id % kStringsPerBundle));
  if (!units) return Fail(ERROR_INVALID_DATA);
  const int length = static_cast<int>(units->size() / 2);
  if (length == 0) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);

  if (bufferMax == 0) {
    LPCWSTR text = reinterpret_cast<LPCWSTR>(units->data());
    std::memcpy(buffer, &text, sizeof text);
    return length;
  }
  const int copied = length < bufferMax - 1 ? length : bufferMax - 1;
  std::memcpy(buffer, units->data(), static_cast<size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  return copied;
}
