// Fractional scales on the Wayland screen: where the compositor offers
// both wp_fractional_scale_v1 and wp_viewporter, the surface hears its
// preferred scale (in 120ths, such as 180 for 1.5) and draws a buffer of
// its size in surface coordinates times that scale, shown through a
// viewport at the size in surface coordinates with a buffer scale of 1.
// A buffer pixel is then an output pixel, and the device pixels stay
// sharp blocks of whole buffer pixels. Without both, the screen keeps to
// the outputs' whole scales.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>

struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewporter;
struct wp_viewport;

namespace host {

class FractionalScale {
 public:
  FractionalScale() = default;
  ~FractionalScale();
  FractionalScale(const FractionalScale&) = delete;
  FractionalScale& operator=(const FractionalScale&) = delete;

  // Binds the registry's global when it is one of the two; true when it
  // was.
  bool Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  bool Offered() const { return manager_ && viewporter_; }

  // Follows the window's surface, before its first commit, where both are
  // offered; its destruction before the surface's.
  void Attach(wl_surface* surface);
  void Detach();
  // Those and the two globals, before the display's end.
  void Destroy();

  // The compositor's preferred scale in 120ths: 0 until it says one.
  uint32_t preferred() const { return preferred_; }
  // Called when the preferred scale changes.
  std::function<void()> changed;

  // The surface's size in surface coordinates at the next commit: the
  // viewport's destination (sent only when it changes).
  void SetDestination(int width, int height);

  // The fractional scale's one event, which a test feeds as the
  // compositor would.
  static void PreferredScale(void* data, wp_fractional_scale_v1* scale, uint32_t per120);

 private:
  wp_fractional_scale_manager_v1* manager_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_v1* scale_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  uint32_t preferred_ = 0;
  int destinationWidth_ = 0, destinationHeight_ = 0;
};

}  // namespace host
