// A small Wayland window for end-to-end tests: it maps one white
// xdg_toplevel (app id "tarnel-test-cover") that a test puts in front of
// the program's, and stays until it is killed or closed. With --token it
// then asks the compositor for an activation token for its surface, as a
// launcher does for the program it starts, and writes it on standard
// error as one line "token TOKEN".
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kWidth = 200, kHeight = 200;

// The state shared by the listeners and main: each listener that needs it gets its address as user
// data. The handlers run inside main's own roundtrip and dispatch calls, on one thread, so plain
// flags are enough.
struct Cover {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  xdg_activation_v1* activation = nullptr;
  bool configured = false;
  bool closed = false;
  bool tokenDone = false;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* cover = static_cast<Cover*>(data);
  // Version 4 is the first whose surfaces have damage_buffer, which main calls; the other globals
  // are used only with requests of their version 1.
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    cover->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    cover->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
    cover->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
    cover->activation =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {&Global, &GlobalRemove};

// A compositor may treat a client that leaves pings unanswered as hung.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {&Ping};

// The acknowledgement has to come before the commit that attaches the first buffer; main waits for
// the flag for that reason.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Cover*>(data)->configured = true;
}
const xdg_surface_listener kSurfaceListener = {&SurfaceConfigure};

// The suggested size is ignored: the window stays 200 x 200 whatever the compositor proposes.
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Cover*>(data)->closed = true; }
// The two null entries are events of later xdg_toplevel versions, which cannot arrive while
// xdg_wm_base is bound at version 1.
const xdg_toplevel_listener kToplevelListener = {&ToplevelConfigure, &ToplevelClose, nullptr, nullptr};

void TokenDone(void* data, xdg_activation_token_v1*, const char* token) {
  std::fprintf(stderr, "token %s\n", token);
  std::fflush(stderr);
  static_cast<Cover*>(data)->tokenDone = true;
}
const xdg_activation_token_v1_listener kTokenListener = {&TokenDone};

// A white buffer of the window's size, or null.
wl_buffer* WhiteBuffer(wl_shm* shm) {
  // Four bytes a pixel: a stride of 800 bytes and a size of 160000.
  const int stride = kWidth * 4, size = stride * kHeight;
  int fd = memfd_create("tarnel-test-cover", MFD_CLOEXEC);
  // A new memfd is empty, and writing to a mapping beyond the file's end would raise SIGBUS, so it
  // gets its size first.
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  // All bytes 0xFF are white in XRGB8888 in either byte order, and the X byte is ignored.
  std::memset(pixels, 0xFF, size);
  // The pixels live in the shared file, so they outlast this mapping.
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicates the descriptor for
  // sending, so both handles can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  const bool wantToken = argc > 1 && std::strcmp(argv[1], "--token") == 0;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "cover: no Wayland display\n");
    return 1;
  }
  Cover cover;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &cover);
  // Returns once the compositor has handled the registry request, so Global has seen every global
  // that existed then.
  wl_display_roundtrip(display);
  if (!cover.compositor || !cover.shm || !cover.wmBase || (wantToken && !cover.activation)) {
    std::fprintf(stderr, "cover: the compositor lacks a global it needs\n");
    return 1;
  }
  xdg_wm_base_add_listener(cover.wmBase, &kWmBaseListener, &cover);
  wl_surface* surface = wl_compositor_create_surface(cover.compositor);
  xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(cover.wmBase, surface);
  xdg_surface_add_listener(xdgSurface, &kSurfaceListener, &cover);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, &cover);
  xdg_toplevel_set_title(toplevel, "cover");
  xdg_toplevel_set_app_id(toplevel, "tarnel-test-cover");
  // A commit without a buffer asks for the first configure event; xdg-shell makes it a protocol
  // error to attach a buffer before that.
  wl_surface_commit(surface);
  while (!cover.configured)
    if (wl_display_dispatch(display) < 0) return 1;
  wl_buffer* buffer = WhiteBuffer(cover.shm);
  if (!buffer) return 1;
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
  if (wantToken) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(cover.activation);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &cover);
    // The surface has to be named before the commit, which closes the request. The token itself
    // arrives in the dispatch loop below.
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_commit(token);
  }
  // This loop also answers pings and prints the token. A close request ends it with 0, a lost
  // connection with 1.
  while (!cover.closed)
    if (wl_display_dispatch(display) < 0) return 1;
  return 0;
}
