// Bringing the window to the front on Wayland (xdg_activation_v1): a
// compositor gives the front only to a surface activated with a token it
// issued. The token comes from the launcher of this start or of another
// start of the program, or, without one, is asked for here: for the
// surface, with the last input serial of the seat when there is one, and
// the app id, so that the compositor can judge whether the user asked for
// it.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct xdg_activation_v1;
struct xdg_activation_token_v1;

namespace host {

class Activation {
 public:
  Activation() = default;
  ~Activation();
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

  // Binds the compositor's xdg_activation_v1 global (version 1), the
  // registry's `name`; true when `interface` is that global's.
  bool BindIfActivation(wl_registry* registry, uint32_t name, const char* interface);

  // Asks for `surface` to come to the front: with `token` when there is
  // one, else with a token asked for now, whose answer activates the
  // surface when it comes (in a later dispatch). Nothing on a compositor
  // without the global.
  void Activate(wl_surface* surface, std::string_view token, wl_seat* seat, std::optional<uint32_t> serial,
                const char* appId);

  // Drops the tokens still being asked for; before the surface goes.
  void Destroy();

 private:
  static void TokenDone(void* data, xdg_activation_token_v1* token, const char* text);

  xdg_activation_v1* activation_ = nullptr;
  struct Pending {
    Activation* owner;
    xdg_activation_token_v1* token;
    wl_surface* surface;
  };
  std::vector<std::unique_ptr<Pending>> pending_;  // asked for, their answers not yet in
};

}  // namespace host
