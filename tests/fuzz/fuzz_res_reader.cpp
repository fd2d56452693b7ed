// Fuzzes the .res reader and, for each resource it finds, the parser of
// that resource's form: menus, accelerator tables, icon groups, icon
// images, bitmaps and dialog templates. Every resource's data must lie
// inside the input.
#include <cstddef>
#include <cstdint>

#include "kernel/accel_resource.h"
#include "kernel/bitmap_resource.h"
#include "kernel/dialog_template.h"
#include "kernel/icon_resource.h"
#include "kernel/menu_resource.h"
#include "kernel/res_reader.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

// Accepted entries are checked first, then handed to the parser for their type. A parser may
// refuse its data without failing the run, since the bytes are arbitrary.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::optional<std::vector<kernel::ResourceEntry>> entries = kernel::ParseResFile(bytes);
  if (!entries) return 0;
  for (const kernel::ResourceEntry& e : *entries) {
    // The end may equal the input's end, so an empty resource there passes.
    Require(e.data.data() >= data && e.data.data() + e.data.size() <= data + size);
    Require(e.type.isOrdinal || !e.type.name.empty());
    Require(e.name.isOrdinal || !e.name.name.empty());
    // A type given by name has no ordinal to choose a parser by.
    if (!e.type.isOrdinal) continue;
    switch (e.type.ordinal) {
      case 2: {
        std::optional<kernel::BitmapImage> image = kernel::DecodeBitmapResource(e.data);
        // Width is widened before multiplying, so the product is formed in size_t. An image of 3
        // by 2 must hold exactly 6 pixels.
        if (image) Require(image->pixels.size() == static_cast<size_t>(image->width) * image->height);
        break;
      }
      case 3: {
        std::optional<kernel::IconImage> image = kernel::DecodeIconImage(e.data);
        if (image) Require(image->argb.size() == static_cast<size_t>(image->width) * image->height);
        break;
      }
      // The result is dropped: here only the sanitizers judge the parse, as with dialogs and
      // accelerators.
      case 4: kernel::ParseMenuResource(e.data); break;
      case 5: WalkDialogTemplate(e.data.empty() ? nullptr : e.data.data(), e.data.size()); break;
      case 9: kernel::ParseAcceleratorResource(e.data); break;
      case 14: {
        std::optional<std::vector<kernel::GroupIconEntry>> group = kernel::ParseGroupIcon(e.data);
        // Runs the choice for a 32 by 32 icon over the parsed entries, whichever it picks.
        if (group) kernel::ChooseGroupIconEntry(*group, 32, 32);
        break;
      }
      default: break;
    }
  }
  return 0;
}
