// The yardstick for Tarnel's Wayland start: a bare shared-memory client
// over libwayland-client, as the small native Wayland programs are. It
// maps one xdg_toplevel of the device screen's size (240 x 320 times
// TARNEL_SCALE, in surface coordinates) at the scale of the outputs,
// commits one white buffer, waits until the compositor has shown it (its
// frame callback) and ends. Status 0 when the frame was shown, 1 when
// anything failed or the compositor went away.
//
//   bare_wayland        under the compositor WAYLAND_DISPLAY names
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

const int kScreenWidth = 240;
const int kScreenHeight = 320;
const long kMaxScale = 16;
// Outputs past the eighth are never bound, so their scale does not count towards the buffer's.
const int kMaxOutputs = 8;

// TARNEL_SCALE as Tarnel reads it: a whole number from 1 to 16; 1 when unset.
bool ReadScale(int* scale) {
  const char* text = std::getenv("TARNEL_SCALE");
  // An empty value counts as unset.
  if (!text || !*text) {
    *scale = 1;
    return true;
  }
  // strtol reports overflow through errno and leaves it alone on success, so an older value must
  // be cleared first.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // A nonzero *end means text was left over: "2x" stops at the x, "abc" at its first letter. Both
  // are refused, as are 0 and 17.
  if (errno || *end || value < 1 || value > kMaxScale) return false;
  *scale = static_cast<int>(value);
  return true;
}

// What the listeners learn, handed to them as their data pointer. Run dispatches events until the
// flags it waits for change; an interface pointer stays null when the compositor does not offer
// that global.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_output* outputs[kMaxOutputs] = {};
  int outputCount = 0;
  int outputScale = 1;  // the largest of the outputs'
  bool configured = false;
  bool shown = false;
  bool closed = false;
};

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
// Keeps the maximum, so the order in which the outputs report does not matter; with no report the
// scale stays 1.
void OutputScale(void* data, wl_output*, int32_t factor) {
  auto* client = static_cast<Client*>(data);
  client->outputScale = std::max(client->outputScale, static_cast<int>(factor));
}
const wl_output_listener kOutputListener = {&OutputGeometry, &OutputMode, &OutputDone, &OutputScale,
                                            nullptr,         nullptr};  // name, description: version 4

// The pong must echo the ping's serial; a client that does not answer may be taken for hung.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {&Ping};

// Runs once for each global the compositor announces. Each is bound at a fixed version, which also
// limits the events that can arrive, so the null entries in the listeners are not called.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    client->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(client->wmBase, &kWmBaseListener, client);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2 &&
             client->outputCount < kMaxOutputs) {
    // Version 2 is the first with the scale event.
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    client->outputs[client->outputCount++] = output;
    wl_output_add_listener(output, &kOutputListener, client);
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {&Global, &GlobalRemove};

// A configure must be acknowledged before the commit that attaches the first buffer; Run waits for
// the flag set here.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kXdgSurfaceListener = {&SurfaceConfigure};

// The suggested size is ignored: the buffer's size comes from the two scales alone.
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; }
const xdg_toplevel_listener kToplevelListener = {&ToplevelConfigure, &ToplevelClose, nullptr,
                                                 nullptr};  // bounds, capabilities: version 4

void FrameDone(void* data, wl_callback*, uint32_t) { static_cast<Client*>(data)->shown = true; }
const wl_callback_listener kFrameListener = {&FrameDone};

int Fail(const char* what) {
  std::fprintf(stderr, "bare_wayland: %s\n", what);
  return 1;
}

// One white buffer of width x height pixels; null when it cannot be made.
wl_buffer* MakeWhiteBuffer(wl_shm* shm, int width, int height) {
  // XRGB8888 takes 4 bytes a pixel: at 240 x 320 a row is 960 bytes and the buffer 307200.
  const int stride = width * 4;
  const size_t bytes = static_cast<size_t>(stride) * height;
  int fd = memfd_create("bare-wayland", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // A new memfd is empty, so it must be given its length before the mapping can be written to.
  void* pixels = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                     ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // All bytes 0xFF make each colour channel full, which is white; the format ignores the X byte.
  std::memset(pixels, 0xFF, bytes);
  // The mapping is shared, so the pixels stay in the memfd after the unmapping.
  munmap(pixels, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // request was made, so both can go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// The listeners hold the address of the local client, so no event may be dispatched after this
// returns; main only disconnects.
int Run(wl_display* display, int scale) {
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  // The globals, then what the bound outputs say at once (their scales).
  if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
    return Fail("the compositor does not answer");
  if (!client.compositor || !client.shm || !client.wmBase)
    return Fail("the compositor offers no wl_compositor 4, wl_shm or xdg_wm_base");

  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, surface);
  xdg_surface_add_listener(xdgSurface, &kXdgSurfaceListener, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, &client);
  xdg_toplevel_set_title(toplevel, "bare_wayland");
  // This first commit carries no buffer: it asks for the initial configure, before which attaching
  // one is a protocol error.
  wl_surface_commit(surface);
  while (!client.configured && !client.closed)
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");

  // Buffer pixels: with TARNEL_SCALE 2 and an output scale of 2 the buffer is 960 x 1280, which
  // the buffer scale below turns into 480 x 640 surface units.
  const int width = kScreenWidth * scale * client.outputScale,
            height = kScreenHeight * scale * client.outputScale;
  wl_buffer* buffer = MakeWhiteBuffer(client.shm, width, height);
  if (!buffer) return Fail("cannot make the shared-memory buffer");
  wl_surface_set_buffer_scale(surface, client.outputScale);
  wl_surface_attach(surface, buffer, 0, 0);
  // Damage in buffer pixels, hence width and height unscaled; this request is why wl_compositor
  // must be version 4.
  wl_surface_damage_buffer(surface, 0, 0, width, height);
  // The frame request belongs to the pending state, so it must come before the commit whose
  // showing it reports.
  wl_callback* frame = wl_surface_frame(surface);
  wl_callback_add_listener(frame, &kFrameListener, &client);
  wl_surface_commit(surface);
  while (!client.shown && !client.closed)
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");

  wl_callback_destroy(frame);
  // Role objects go before what they were made from: toplevel, xdg_surface, then wl_surface, and
  // the wm_base after its surfaces.
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(xdgSurface);
  wl_surface_destroy(surface);
  wl_buffer_destroy(buffer);
  for (int i = 0; i < client.outputCount; ++i) wl_output_destroy(client.outputs[i]);
  xdg_wm_base_destroy(client.wmBase);
  wl_shm_destroy(client.shm);
  wl_compositor_destroy(client.compositor);
  wl_registry_destroy(registry);
  // A close that arrives along with the frame callback still counts as success.
  return client.shown ? 0 : Fail("the window was closed before its frame was shown");
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: bare_wayland\n");
    return 1;
  }
  int scale = 1;
  if (!ReadScale(&scale)) {
    std::fprintf(stderr, "bare_wayland: TARNEL_SCALE must be a whole number from 1 to %ld\n", kMaxScale);
    return 1;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "bare_wayland: cannot open the Wayland display: %s\n", std::strerror(errno));
    return 1;
  }
  // Run's failures return here too, so the display is disconnected either way.
  int status = Run(display, scale);
  wl_display_disconnect(display);
  return status;
}
