#include "gdi/icon.h"

#include <deque>

namespace gdi {

namespace {

constexpr uintptr_t kIconBase = 0x300000;
constexpr uintptr_t kIconStride = 16;

std::deque<IconImage>& Icons() {
  static std::deque<IconImage> icons;  // stable addresses, never shrinks
  return icons;
}

}  // namespace

HICON RegisterIcon(IconImage image) {
  Icons().push_back(std::move(image));
  return reinterpret_cast<HICON>(kIconBase + (Icons().size() - 1) * kIconStride);
}

const IconImage* LookupIcon(HICON icon) {
  auto value = reinterpret_cast<uintptr_t>(icon);
  if (value < kIconBase || (value - kIconBase) % kIconStride != 0) return nullptr;
  size_t index = (value - kIconBase) / kIconStride;
  return index < Icons().size() ? &Icons()[index] : nullptr;
}

}  // namespace gdi
