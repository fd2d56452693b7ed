/*
 * Binds the two globals from the registry, ties a scale object and a viewport to one surface, and
 * passes the compositor's preferred scale on. Bind has to have taken both globals before Attach,
 * which otherwise does nothing. PreferredScale then stores a new value and calls changed, while
 * SetDestination sends the surface's size through the viewport.
 */
#include "host/wayland/fractional_scale.h"

#include <cstring>

#include "fractional-scale-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace host {

namespace {

const wp_fractional_scale_v1_listener kScaleListener = {&FractionalScale::PreferredScale};

}  // namespace

FractionalScale::~FractionalScale() { Destroy(); }

void FractionalScale::Destroy() {
  Detach();
  if (manager_) wp_fractional_scale_manager_v1_destroy(manager_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  manager_ = nullptr;
  viewporter_ = nullptr;
}

bool FractionalScale::Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  // A second global of the same kind is left unbound and answers false.
  if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 && !manager_) {
    manager_ = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    return true;
  }
  if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !viewporter_) {
    viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    return true;
  }
  return false;
}

void FractionalScale::Attach(wl_surface* surface) {
  if (!Offered() || scale_) return;
  scale_ = wp_fractional_scale_manager_v1_get_fractional_scale(manager_, surface);
  wp_fractional_scale_v1_add_listener(scale_, &kScaleListener, this);
  viewport_ = wp_viewporter_get_viewport(viewporter_, surface);
}

void FractionalScale::Detach() {
  if (viewport_) wp_viewport_destroy(viewport_);
  if (scale_) wp_fractional_scale_v1_destroy(scale_);
  viewport_ = nullptr;
  scale_ = nullptr;
  // Cleared with the objects, so that the next surface's first scale counts as a change and its
  // first size is sent even when equal to the old one.
  preferred_ = 0;
  destinationWidth_ = destinationHeight_ = 0;
}

void FractionalScale::SetDestination(int width, int height) {
  // The protocol makes a zero size an error.
  if (!viewport_ || width <= 0 || height <= 0) return;
  if (width == destinationWidth_ && height == destinationHeight_) return;
  wp_viewport_set_destination(viewport_, width, height);
  destinationWidth_ = width;
  destinationHeight_ = height;
}

void FractionalScale::PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t per120) {
  auto* self = static_cast<FractionalScale*>(data);
  if (per120 == 0 || per120 == self->preferred_) return;
  // Stored before the call, so that changed already reads the new value from preferred().
  self->preferred_ = per120;
  if (self->changed) self->changed();
}

}  // namespace host
