// The window's frame on the Wayland screen: where the compositor offers
// xdg-decoration, the toplevel asks for the compositor's own title bar and
// borders (server side). The screen draws none itself, whatever the
// answer: a compositor that answers client side (cage, a kiosk) shows the
// window bare, as it shows every window, and it still shows.
#pragma once

#include <wayland-client.h>

#include <cstdint>

struct xdg_toplevel;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

namespace host {

class ToplevelDecoration {
 public:
  enum class Mode { None, ClientSide, ServerSide };

  ToplevelDecoration() = default;
  ~ToplevelDecoration();
  ToplevelDecoration(const ToplevelDecoration&) = delete;
  ToplevelDecoration& operator=(const ToplevelDecoration&) = delete;

  // Binds the registry's global when it is the decoration manager; true
  // when it was.
  bool Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  bool Offered() const { return manager_ != nullptr; }

  // Asks for server-side decorations on a toplevel that has no buffer
  // yet (before its first commit), where the compositor offers them.
  void Attach(xdg_toplevel* toplevel);
  // Before the toplevel goes: the decoration must not outlive it.
  void Detach();
  // The decoration and the manager, before the display's end.
  void Destroy();

  // The surface's configure: the mode the compositor last said is the
  // window's now.
  void ApplyConfigure() { mode_ = pendingMode_; }
  // The window's mode as last configured: None without the protocol or
  // before the first configure.
  Mode mode() const { return mode_; }

  // The decoration's one event, which a test feeds as the compositor
  // would.
  static void Configure(void* data, zxdg_toplevel_decoration_v1* decoration, uint32_t mode);

 private:
  zxdg_decoration_manager_v1* manager_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  Mode pendingMode_ = Mode::None;
  Mode mode_ = Mode::None;
};

}  // namespace host
