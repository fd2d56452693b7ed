// The compositor's outputs as the Wayland screen needs them: each one's
// whole scale and current mode, and the ones the window's surface is on,
// from which the window's buffer takes its whole scale (the largest of
// the outputs it is on, so that its pixels are the output's own; until it
// is on one, the largest of them all, so that the first frame is drawn
// sharp and not drawn again when the surface enters).
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace host {

class OutputScales {
 public:
  OutputScales() = default;
  ~OutputScales() { Destroy(); }
  OutputScales(const OutputScales&) = delete;
  OutputScales& operator=(const OutputScales&) = delete;

  // Called when the buffer's whole scale may have changed.
  std::function<void()> changed;

  // Binds the global when it is an output (version 2 at least, for its
  // scale): true when it was one.
  bool Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  // The global `name` went: true when it was an output.
  bool Remove(uint32_t name);
  // The window's surface entered or left an output.
  void Enter(wl_output* output);
  void Leave(wl_output* output);

  int BufferScale() const;
  // The largest output's size in logical pixels (its mode over its scale);
  // 0 x 0 without outputs.
  void LargestLogicalSize(int* width, int* height) const;

  void Destroy();

 private:
  struct Output {
    wl_output* output = nullptr;
    uint32_t name = 0;
    int scale = 1;
    int width = 0, height = 0;  // its current mode, in pixels
  };

  Output* Find(wl_output* output);
  void Changed() {
    if (changed) changed();
  }

  static void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                       const char*, int32_t) {}
  static void Mode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t);
  static void Done(void* data, wl_output*) { static_cast<OutputScales*>(data)->Changed(); }
  static void Scale(void* data, wl_output* output, int32_t factor);
  static constexpr wl_output_listener kListener = {&Geometry, &Mode,  &Done, &Scale,
                                                   nullptr,   nullptr};  // name, description: version 4

  std::vector<Output> outputs_;
  std::vector<wl_output*> entered_;  // the outputs the surface is on
};

}  // namespace host
