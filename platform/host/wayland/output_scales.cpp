/*
 * Keeps a list of bound outputs and a list of those the surface is on, and works out the buffer's
 * scale and the largest logical size from them. Mode and Scale events only update the matching
 * entry; the Done event that closes such a batch calls changed, as do Enter, Leave and Remove.
 */
#include "host/wayland/output_scales.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr uint32_t kOutputVersion = 2;  // wl_output 2 for its scale

}  // namespace

bool OutputScales::Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_output_interface.name) != 0) return false;
  // Claimed as an output but not listed, so it counts in no scale or size.
  if (version < kOutputVersion) return true;
  Output output;
  output.output =
      static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, kOutputVersion));
  output.name = name;
  outputs_.push_back(output);
  wl_output_add_listener(output.output, &kListener, this);
  return true;
}

bool OutputScales::Remove(uint32_t name) {
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].name != name) continue;
    wl_output* gone = outputs_[i].output;
    // A stale pointer left alone in entered_ would match no output, and BufferScale would give 1
    // instead of the largest scale of the rest.
    std::erase(entered_, gone);
    wl_output_destroy(gone);
    outputs_.erase(outputs_.begin() + static_cast<long>(i));
    Changed();
    return true;
  }
  return false;
}

void OutputScales::Enter(wl_output* output) {
  entered_.push_back(output);
  Changed();
}

void OutputScales::Leave(wl_output* output) {
  std::erase(entered_, output);
  Changed();
}

int OutputScales::BufferScale() const {
  int scale = 1;
  // With outputs of scale 1 and 2, a surface on neither gets 2, and one on the first alone gets 1.
  for (const Output& o : outputs_)
    if (entered_.empty() || std::find(entered_.begin(), entered_.end(), o.output) != entered_.end())
      scale = std::max(scale, o.scale);
  return scale;
}

void OutputScales::LargestLogicalSize(int* width, int* height) const {
  *width = *height = 0;
  // A mode 3840 pixels wide at scale 2 counts as 1920.
  for (const Output& o : outputs_) {
    *width = std::max(*width, o.width / std::max(1, o.scale));
    *height = std::max(*height, o.height / std::max(1, o.scale));
  }
}

void OutputScales::Destroy() {
  for (Output& o : outputs_) wl_output_destroy(o.output);
  outputs_.clear();
  entered_.clear();
}

OutputScales::Output* OutputScales::Find(wl_output* output) {
  for (Output& o : outputs_)
    if (o.output == output) return &o;
  return nullptr;
}

void OutputScales::Mode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                        int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  if (Output* o = static_cast<OutputScales*>(data)->Find(output)) {
    o->width = width;
    o->height = height;
  }
}

void OutputScales::Scale(void* data, wl_output* output, int32_t factor) {
  if (Output* o = static_cast<OutputScales*>(data)->Find(output)) o->scale = std::max(1, factor);
}

}  // namespace host
