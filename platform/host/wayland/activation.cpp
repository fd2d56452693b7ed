#include "host/wayland/activation.h"

#include <cstring>
#include <memory>
#include <string>

#include "host/activation_token.h"
#include "xdg-activation-v1-client-protocol.h"

namespace host {

Activation::~Activation() { Destroy(); }

bool Activation::BindIfActivation(wl_registry* registry, uint32_t name, const char* interface) {
  if (std::strcmp(interface, xdg_activation_v1_interface.name) != 0) return false;
  if (!activation_)
    activation_ =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  return true;
}

void Activation::Activate(wl_surface* surface, std::string_view token, wl_seat* seat,
                          std::optional<uint32_t> serial, const char* appId) {
  if (!activation_ || !surface) return;
  // A token is only ever carried: the link and the entry took only ones
  // that go into a Wayland string unchanged.
  if (IsActivationToken(token)) {
    xdg_activation_v1_activate(activation_, std::string(token).c_str(), surface);
    return;
  }
  auto pending =
      std::make_unique<Pending>(Pending{this, xdg_activation_v1_get_activation_token(activation_), surface});
  static const xdg_activation_token_v1_listener listener = {&TokenDone};
  xdg_activation_token_v1_add_listener(pending->token, &listener, pending.get());
  xdg_activation_token_v1_set_surface(pending->token, surface);
  if (seat && serial) xdg_activation_token_v1_set_serial(pending->token, *serial, seat);
  if (appId) xdg_activation_token_v1_set_app_id(pending->token, appId);
  xdg_activation_token_v1_commit(pending->token);
  pending_.push_back(std::move(pending));
}

// The compositor's token for our own request: the surface asks for the
// front with it, and the token object is done.
void Activation::TokenDone(void* data, xdg_activation_token_v1* token, const char* text) {
  auto* pending = static_cast<Pending*>(data);
  Activation* self = pending->owner;
  if (text && *text) xdg_activation_v1_activate(self->activation_, text, pending->surface);
  xdg_activation_token_v1_destroy(token);
  std::erase_if(self->pending_, [pending](const std::unique_ptr<Pending>& p) { return p.get() == pending; });
}

void Activation::Destroy() {
  for (const std::unique_ptr<Pending>& pending : pending_) xdg_activation_token_v1_destroy(pending->token);
  pending_.clear();
  if (activation_) xdg_activation_v1_destroy(activation_);
  activation_ = nullptr;
}

}  // namespace host
