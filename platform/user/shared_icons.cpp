#include "user/shared_icons.h"

#include <map>

#include "gdi/icon.h"
#include "kernel/icon_resource.h"
#include "user/resource_key.h"

namespace user {

namespace {

std::map<ResourceKey, HICON>& Icons() {
  static std::map<ResourceKey, HICON> icons;
  return icons;
}

}  // namespace

HICON LoadSharedIcon(HINSTANCE instance, LPCWSTR name) {
  ResourceKey key = KeyFor(instance, name);
  auto& icons = Icons();
  if (auto it = icons.find(key); it != icons.end()) return it->second;
  auto image = kernel::LoadIconImage(instance, name, 32, 32);
  if (!image) return nullptr;
  HICON icon = gdi::RegisterIcon(std::move(*image));
  if (!icon) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  icons.emplace(key, icon);
  return icon;
}

}  // namespace user
