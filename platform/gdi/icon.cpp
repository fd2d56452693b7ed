/*
 * Keeps icon images in one handle table made on first use; registering moves the image in, and
 * lookup returns a pointer.
 */
#include "gdi/icon.h"

#include "kernel/handle_table.h"

namespace gdi {

namespace {

using IconTable = kernel::HandleTable<HICON, IconImage>;

IconTable& Icons() {
  static IconTable icons(kernel::kIconHandles);  // never shrinks
  return icons;
}

}  // namespace

HICON RegisterIcon(IconImage image) { return Icons().Add(std::move(image)); }

const IconImage* LookupIcon(HICON icon) { return Icons().Find(icon); }

}  // namespace gdi
