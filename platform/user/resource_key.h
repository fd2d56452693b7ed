// A key for caches of resources loaded per module: a resource is named by a
// number or a string.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace user {

using ResourceKey = std::pair<HINSTANCE, std::u16string>;

inline ResourceKey KeyFor(HINSTANCE instance, LPCWSTR name) {
  if (IS_INTRESOURCE(name))
    return {instance, u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)))};
  return {instance, std::u16string(name)};
}

}  // namespace user
