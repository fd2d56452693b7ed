#include "host/wayland/decoration.h"

#include <cstring>

#include "xdg-decoration-client-protocol.h"

namespace host {

namespace {

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {&ToplevelDecoration::Configure};

}  // namespace

ToplevelDecoration::~ToplevelDecoration() { Destroy(); }

void ToplevelDecoration::Destroy() {
  Detach();
  if (manager_) zxdg_decoration_manager_v1_destroy(manager_);
  manager_ = nullptr;
}

bool ToplevelDecoration::Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) != 0 || manager_) return false;
  manager_ = static_cast<zxdg_decoration_manager_v1*>(
      wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
  return true;
}

void ToplevelDecoration::Attach(xdg_toplevel* toplevel) {
  if (!manager_ || decoration_) return;
  decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(manager_, toplevel);
  zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
  zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

void ToplevelDecoration::Detach() {
  if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
  decoration_ = nullptr;
  pendingMode_ = mode_ = Mode::None;
}

// The compositor's choice, which it may make against the one asked for,
// and at any time. Either way nothing of ours is drawn around the screen,
// so the answer needs no set_mode back (which could loop).
void ToplevelDecoration::Configure(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode) {
  auto* self = static_cast<ToplevelDecoration*>(data);
  self->pendingMode_ =
      mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE ? Mode::ServerSide : Mode::ClientSide;
}

}  // namespace host
