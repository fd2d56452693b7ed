// Fuzzes the dialog template walker. Besides the sanitizers' checks, every
// template it accepts must keep its promises: items on multiples of 4 in
// order, every array and the creation data inside the bytes.
#include <cstddef>
#include <cstdint>

#include "kernel/dialog_template.h"

namespace {

// Traps rather than asserting, so the checks also hold in builds with NDEBUG and a broken one ends
// the run as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The form fixes the size: one zero word takes 2 bytes, a marker word with its ordinal 4, and the
// text "OK" (2 + 1) * 2 = 6 with its terminator. Empty text must come back as Empty, not String.
void CheckArray(const DlgTemplateArray& a, size_t size) {
  Require(a.offset + a.size <= size);
  switch (a.form) {
    case DlgArrayForm::Empty: Require(a.size == 2); break;
    case DlgArrayForm::Ordinal: Require(a.size == 4); break;
    case DlgArrayForm::String: Require(a.size == (a.text.size() + 1) * 2 && !a.text.empty()); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<DlgTemplate> t = WalkDialogTemplate(size ? data : nullptr, size);
  if (!t) return 0;
  const DlgTemplateHeader& h = t->header;
  Require(h.end <= size);
  CheckArray(h.menu, size);
  CheckArray(h.windowClass, size);
  CheckArray(h.title, size);
  if (h.hasFont) CheckArray(h.typeface, size);
  Require(t->items.size() == h.itemCount);
  size_t previousEnd = h.end;
  for (const DlgTemplateItem& item : t->items) {
    // Together these allow one offset only, the previous end rounded up to 4: after an end of 50
    // the item must start at 52.
    Require(item.offset % 4 == 0 && item.offset >= previousEnd && item.offset - previousEnd < 4);
    Require(item.windowClass.offset == item.offset + 18);
    Require(item.title.offset == item.windowClass.offset + item.windowClass.size);
    CheckArray(item.windowClass, size);
    CheckArray(item.title, size);
    Require(item.creationDataSizeOffset == item.title.offset + item.title.size);
    // The data follows its 2-byte size word directly and closes the item. With none, its pointer
    // is not looked at.
    if (!item.creationData.empty()) {
      Require(item.creationData.data() == data + item.creationDataSizeOffset + 2);
      Require(item.creationDataSizeOffset + 2 + item.creationData.size() == item.end);
    }
    Require(item.end <= size);
    previousEnd = item.end;
  }
  return 0;
}
