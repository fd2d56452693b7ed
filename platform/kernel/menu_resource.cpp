// Reads menu resources. The items of one level follow each other until the
// one flagged kMenuEnd; a popup's own level comes right after its text.
#include "kernel/menu_resource.h"

#include "kernel/byte_reader.h"

namespace kernel {

namespace {

bool ReadLevel(ByteReader& in, int depth, std::vector<MenuResourceItem>& items) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    MenuResourceItem item;
    uint16_t flags = 0;
    if (!in.ReadWord(flags)) return false;
    item.flags = static_cast<uint16_t>(flags & ~kMenuEnd);
    if (!item.IsPopup() && !in.ReadWord(item.id)) return false;
    if (!in.ReadString(item.text)) return false;
    if (item.IsPopup() && !ReadLevel(in, depth + 1, item.children)) return false;
    items.push_back(std::move(item));
    if (flags & kMenuEnd) return true;
  }
}

}  // namespace

std::optional<std::vector<MenuResourceItem>> ParseMenuResource(std::span<const uint8_t> data) {
  ByteReader in(data);
  uint16_t version = 0;
  uint16_t headerSize = 0;
  if (!in.ReadWord(version) || !in.ReadWord(headerSize) || version != 0) return std::nullopt;
  if (!in.Skip(headerSize)) return std::nullopt;
  std::vector<MenuResourceItem> items;
  // A menu without items is only its header.
  if (in.AtEnd()) return items;
  if (!ReadLevel(in, 1, items)) return std::nullopt;
  return items;
}

}  // namespace kernel
