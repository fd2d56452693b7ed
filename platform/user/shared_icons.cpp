#include "user/shared_icons.h"

#include <utility>
#include <vector>

#include "gdi/icon.h"
#include "kernel/fail.h"
#include "kernel/icon_resource.h"
#include "user/resource_key.h"

namespace user {

namespace {

// The icons loaded so far, a few at most, in a list: a map's insertion
// would be the one call of a start into its part of libstdc++, mapping
// 64 KiB of the library for it.
std::vector<std::pair<ResourceKey, HICON>>& Icons() {
  static std::vector<std::pair<ResourceKey, HICON>> icons;
  return icons;
}

}  // namespace

HICON LoadSharedIcon(HINSTANCE instance, LPCWSTR name) {
  ResourceKey key = KeyFor(instance, name);
  auto& icons = Icons();
  for (const auto& [loaded, icon] : icons)
    if (loaded == key) return icon;
  auto image = kernel::LoadIconImage(instance, name, 32, 32);
  if (!image) return nullptr;
  HICON icon = gdi::RegisterIcon(std::move(*image));
  if (!icon) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  icons.emplace_back(std::move(key), icon);
  return icon;
}

}  // namespace user
