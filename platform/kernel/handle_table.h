// Handle tables: the platform's objects (windows, device contexts, GDI
// objects, icons, files, deferred-move batches, windows of another copy)
// are found by handle values of their own making, never by address.
//
// Each family of handles takes a range of values of its own, base + index *
// stride, so a handle of one family never resolves in another and a stray
// number rarely resolves at all. A table gives out the range's values in
// turn and gives one again only after going round the whole range, passing
// over those still live: a stale handle finds nothing until then. Values
// stay at their address from Add to Remove, so a pointer Find answered
// holds while other entries come and go. A table is used from one thread.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <optional>
#include <type_traits>
#include <utility>

namespace kernel {

// The values of a family of handles: base, base + stride, ..., `count` of them.
struct HandleRange {
  uintptr_t base = 0;
  uintptr_t stride = 0;
  size_t count = 0;

  constexpr uintptr_t End() const { return base + stride * count; }
};

// The platform's families, in ascending order. Window handles keep their
// two low bits clear, as the platform's do.
constexpr HandleRange kStockObjectHandles{0x7000, 16, 64};             // fixed, not a table (gdi/objects)
constexpr HandleRange kWindowHandles{0x10000, 4, 0x38000};             // user/window
constexpr HandleRange kFileHandles{0xF11E0, 4, 0x3B88};                // kernel/files
constexpr HandleRange kObjectHandles{0x100000, 16, 0x10000};           // gdi/objects
constexpr HandleRange kDeviceContextHandles{0x200000, 16, 0x10000};    // gdi/device_context
constexpr HandleRange kIconHandles{0x300000, 16, 0x10000};             // gdi/icon
constexpr HandleRange kBatchHandles{0x5000000, 16, 0x100000};          // user/deferred_moves
constexpr HandleRange kForeignWindowHandles{0x40000000, 4, 0x100000};  // user/single_instance

constexpr bool InAscendingOrderApart(std::initializer_list<HandleRange> ranges) {
  uintptr_t end = 1;  // no family's handle is null
  for (const HandleRange& range : ranges) {
    if (range.base < end || range.stride == 0 || range.count == 0) return false;
    end = range.End();
  }
  return true;
}
static_assert(InAscendingOrderApart({kStockObjectHandles, kWindowHandles, kFileHandles, kObjectHandles,
                                     kDeviceContextHandles, kIconHandles, kBatchHandles,
                                     kForeignWindowHandles}),
              "every family of handles has a range of its own");

// Values of type Value under handles of type Handle (one of the platform's
// pointer-sized handle types) from one range.
template <typename Handle, typename Value>
class HandleTable {
  static_assert(std::is_pointer_v<Handle>, "a handle is one of the platform's handle types");

 public:
  explicit HandleTable(HandleRange range) : range_(range) {
    assert(range.base != 0 && range.stride != 0 && range.count != 0 && "a range holds handles");
  }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Stores `value` under the next handle of the range that is not live.
  // Null when every handle of the range is live; `value` is then dropped.
  Handle Add(Value value) {
    for (size_t tried = 0; tried <= values_.size() && tried < range_.count; ++tried) {
      uintptr_t handle = range_.base + next_ * range_.stride;
      next_ = next_ + 1 == range_.count ? 0 : next_ + 1;
      if (values_.try_emplace(handle, std::move(value)).second) return reinterpret_cast<Handle>(handle);
    }
    return nullptr;
  }

  // The value of a live handle; null for any other value.
  Value* Find(Handle handle) {
    auto it = values_.find(reinterpret_cast<uintptr_t>(handle));
    return it == values_.end() ? nullptr : &it->second;
  }
  const Value* Find(Handle handle) const { return const_cast<HandleTable*>(this)->Find(handle); }

  // Ends a live handle; false for any other value.
  bool Remove(Handle handle) { return values_.erase(reinterpret_cast<uintptr_t>(handle)) == 1; }

  // Ends a live handle and answers its value; nullopt for any other value.
  std::optional<Value> Take(Handle handle) {
    auto it = values_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == values_.end()) return std::nullopt;
    std::optional<Value> value(std::move(it->second));
    values_.erase(it);
    return value;
  }

  // The live handles.
  size_t Count() const { return values_.size(); }

  // Ends every handle. The range goes on where it was, so a handle given
  // before still finds nothing.
  void Clear() { values_.clear(); }

 private:
  HandleRange range_;
  size_t next_ = 0;                              // the index of the next handle to try
  std::unordered_map<uintptr_t, Value> values_;  // by handle value; a value never moves
};

}  // namespace kernel
