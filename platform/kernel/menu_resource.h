// Menu resources in the standard MENU form, read into a tree that the
// windowing code turns into menus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kernel {

// Item flags as the resource holds them.
inline constexpr uint16_t kMenuGrayed = 0x0001;
inline constexpr uint16_t kMenuDisabled = 0x0002;
inline constexpr uint16_t kMenuChecked = 0x0008;
inline constexpr uint16_t kMenuPopup = 0x0010;
inline constexpr uint16_t kMenuEnd = 0x0080;  // the last item of its level
inline constexpr uint16_t kMenuSeparator = 0x0800;

struct MenuResourceItem {
  uint16_t flags = 0;  // as stored, less kMenuEnd
  uint16_t id = 0;     // the command; a popup has none
  std::u16string text;
  std::vector<MenuResourceItem> children;  // a popup's items

  bool IsPopup() const { return (flags & kMenuPopup) != 0; }
  // The resource compiler writes a separator as flags 0, id 0 and no text.
  bool IsSeparator() const {
    return (flags & kMenuSeparator) != 0 || (!IsPopup() && id == 0 && text.empty());
  }
};

// The top-level items of a menu resource: a header (version 0, and the
// size of what follows it before the items), then items, each its flags, a
// command id unless it is a popup, and its text; a popup's items follow it
// and end with one that has kMenuEnd, as the top level does. Nothing when
// the data is cut short, the version is another, or popups nest deeper
// than kMaxMenuDepth.
inline constexpr int kMaxMenuDepth = 8;
std::optional<std::vector<MenuResourceItem>> ParseMenuResource(std::span<const uint8_t> data);

}  // namespace kernel
