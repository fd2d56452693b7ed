// The Wayland screen at fractional scales, on a compositor that offers
// fractional-scale and viewporter. None of the compositors packaged here
// does (Weston 10, sway 1.7, phoc 0.24, cage), so the test serves one of its
// own through libwayland-server: a small compositor that offers
// wl_compositor, wl_shm, xdg_wm_base, one output at scale 2, wp_viewporter
// and wp_fractional_scale_manager_v1, makes the program's window 360 x 720
// (a phone's panel), says a preferred scale and keeps each committed
// buffer's pixels, size, buffer scale and viewport destination, as the
// real program draws them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/e2e_fixture.h"

// The protocols' interfaces, from the code wayland-scanner made for the
// Wayland screen (the same for either side of the connection).
extern "C" {
extern const wl_interface xdg_wm_base_interface, xdg_positioner_interface, xdg_surface_interface,
    xdg_toplevel_interface, wp_viewporter_interface, wp_viewport_interface,
    wp_fractional_scale_manager_v1_interface, wp_fractional_scale_v1_interface;
}

namespace {

// The requests' opcodes, in the order of the protocols' descriptions (the
// server's headers name only the events').
enum : uint32_t {
  kCreateSurface = 0,  // wl_compositor
  kCreateRegion = 1,
  kDestroy = 0,  // the destructor of every interface here
  kAttach = 1,   // wl_surface
  kFrame = 3,
  kCommit = 6,
  kSetBufferScale = 8,
  kCreatePositioner = 1,  // xdg_wm_base
  kGetXdgSurface = 2,
  kGetToplevel = 1,         // xdg_surface
  kGetViewport = 1,         // wp_viewporter
  kSetDestination = 2,      // wp_viewport
  kGetFractionalScale = 1,  // wp_fractional_scale_manager_v1
  kPreferredScale = 0,      // wp_fractional_scale_v1's event
  kConfigure = 0,           // xdg_toplevel's and xdg_surface's event
};

using namespace e2e;

constexpr int kWindowWidth = 360, kWindowHeight = 720;  // surface coordinates
constexpr int kOutputScale = 2;                         // the output's whole scale

// What the window's last commit with a buffer showed.
struct CommittedFrame {
  int width = 0, height = 0;  // the buffer's
  int bufferScale = 1;
  int destinationWidth = 0, destinationHeight = 0;  // the viewport's, 0 unset
  std::vector<uint32_t> pixels;
  int count = 0;  // commits with a buffer so far
};

// The compositor, in a thread of its own. Every object's requests come to
// one dispatcher, which handles the few that matter and takes the others
// as no-ops.
class FractionalCompositor {
 public:
  FractionalCompositor() = default;
  ~FractionalCompositor() { Stop(); }

  bool Start(const std::string& socketPath, uint32_t preferred, std::string* error) {
    preferred_ = preferred;
    display_ = wl_display_create();
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, this, &BindCompositor);
    wl_global_create(display_, &wl_output_interface, 2, this, &BindOutput);
    wl_global_create(display_, &xdg_wm_base_interface, 1, this,
                     [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                       Make(client, &xdg_wm_base_interface, version, id, data);
                     });
    wl_global_create(display_, &wp_viewporter_interface, 1, this,
                     [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                       Make(client, &wp_viewporter_interface, version, id, data);
                     });
    wl_global_create(display_, &wp_fractional_scale_manager_v1_interface, 1, this,
                     [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                       Make(client, &wp_fractional_scale_manager_v1_interface, version, id, data);
                     });
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 || wl_display_add_socket_fd(display_, fd) != 0) {
      *error = std::string("cannot listen on the compositor's socket: ") + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    rescaleFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wl_event_loop_add_fd(wl_display_get_event_loop(display_), rescaleFd_, WL_EVENT_READABLE, &Rescale, this);
    thread_ = std::thread([this] { wl_display_run(display_); });
    return true;
  }

  void Stop() {
    if (!display_) return;
    wl_display_terminate(display_);
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    display_ = nullptr;
    close(rescaleFd_);
  }

  // Says a new preferred scale to the window, from the compositor's thread.
  void SetPreferred(uint32_t preferred) {
    nextPreferred_ = preferred;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(rescaleFd_, &one, sizeof one);
  }

  CommittedFrame LastCommit() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commit_;
  }

 private:
  static void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
    Make(client, &wl_compositor_interface, version, id, data);
  }
  static void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* self = static_cast<FractionalCompositor*>(data);
    wl_resource* output = Make(client, &wl_output_interface, version, id, data);
    self->output_ = output;
    wl_resource_post_event(output, WL_OUTPUT_GEOMETRY, 0, 0, 70, 140, 0, "tarnel", "panel", 0);
    wl_resource_post_event(output, WL_OUTPUT_MODE, WL_OUTPUT_MODE_CURRENT, kWindowWidth * kOutputScale,
                           kWindowHeight * kOutputScale, 60000);
    wl_resource_post_event(output, WL_OUTPUT_SCALE, kOutputScale);
    wl_resource_post_event(output, WL_OUTPUT_DONE);
  }

  static wl_resource* Make(wl_client* client, const wl_interface* interface, uint32_t version, uint32_t id,
                           void* data) {
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    wl_resource_set_dispatcher(resource, &Dispatch, nullptr, data, nullptr);
    return resource;
  }

  static int Rescale(int fd, uint32_t, void* data) {
    auto* self = static_cast<FractionalCompositor*>(data);
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
    if (self->scale_) wl_resource_post_event(self->scale_, kPreferredScale, self->nextPreferred_.load());
    return 0;
  }

  static int Dispatch(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
    auto* resource = static_cast<wl_resource*>(target);
    auto* self = static_cast<FractionalCompositor*>(wl_resource_get_user_data(resource));
    wl_client* client = wl_resource_get_client(resource);
    auto is = [&](const wl_interface& kind) {
      return std::strcmp(wl_resource_get_class(resource), kind.name) == 0;
    };
    if (is(wl_compositor_interface)) {
      if (opcode == kCreateSurface) self->surface_ = Make(client, &wl_surface_interface, 4, args[0].n, self);
      if (opcode == kCreateRegion) Make(client, &wl_region_interface, 1, args[0].n, self);
    } else if (is(wl_surface_interface)) {
      self->Surface(resource, opcode, args);
    } else if (is(xdg_wm_base_interface)) {
      if (opcode == kCreatePositioner) Make(client, &xdg_positioner_interface, 1, args[0].n, self);
      if (opcode == kGetXdgSurface)
        self->xdgSurface_ = Make(client, &xdg_surface_interface, 1, args[0].n, self);
    } else if (is(xdg_surface_interface)) {
      if (opcode == kGetToplevel) self->toplevel_ = Make(client, &xdg_toplevel_interface, 1, args[0].n, self);
    } else if (is(wp_viewporter_interface)) {
      if (opcode == kGetViewport) Make(client, &wp_viewport_interface, 1, args[0].n, self);
    } else if (is(wp_viewport_interface)) {
      if (opcode == kSetDestination) {
        self->pendingDestinationWidth_ = args[0].i;
        self->pendingDestinationHeight_ = args[1].i;
      }
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
      if (opcode == kGetFractionalScale) {
        self->scale_ = Make(client, &wp_fractional_scale_v1_interface, 1, args[0].n, self);
        wl_resource_post_event(self->scale_, kPreferredScale, self->preferred_);
      }
    } else if (is(wp_fractional_scale_v1_interface)) {
      if (opcode == kDestroy) self->scale_ = nullptr;
    }
    // Every destructor here is opcode 0, and no other request has it but
    // wl_compositor's create_surface.
    if (opcode == kDestroy && !is(wl_compositor_interface) && !is(wl_surface_interface))
      wl_resource_destroy(resource);
    return 0;
  }

  void Surface(wl_resource* surface, uint32_t opcode, wl_argument* args) {
    switch (opcode) {
      case kDestroy:
        if (surface == surface_) surface_ = nullptr;
        wl_resource_destroy(surface);
        break;
      case kAttach: pendingBuffer_ = reinterpret_cast<wl_resource*>(args[0].o); break;
      case kFrame:
        frames_.push_back(Make(wl_resource_get_client(surface), &wl_callback_interface, 1, args[0].n, this));
        break;
      case kSetBufferScale: pendingBufferScale_ = args[0].i; break;
      case kCommit: Commit(surface); break;
      default: break;
    }
  }

  void Commit(wl_resource* surface) {
    if (surface != surface_) {  // the cursor's: no seat here, never
      pendingBuffer_ = nullptr;
      return;
    }
    if (!configured_) {
      // The first commit, without a buffer: the window's size, on the
      // output.
      configured_ = true;
      if (output_) wl_resource_post_event(surface, WL_SURFACE_ENTER, output_);
      wl_array states;
      wl_array_init(&states);
      wl_resource_post_event(toplevel_, kConfigure, kWindowWidth, kWindowHeight, &states);
      wl_array_release(&states);
      wl_resource_post_event(xdgSurface_, kConfigure, 1u);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bufferScale_ = pendingBufferScale_;
    destinationWidth_ = pendingDestinationWidth_;
    destinationHeight_ = pendingDestinationHeight_;
    if (wl_shm_buffer* buffer = pendingBuffer_ ? wl_shm_buffer_get(pendingBuffer_) : nullptr) {
      commit_.width = wl_shm_buffer_get_width(buffer);
      commit_.height = wl_shm_buffer_get_height(buffer);
      const int stride = wl_shm_buffer_get_stride(buffer);
      commit_.pixels.assign(static_cast<size_t>(commit_.width) * commit_.height, 0);
      wl_shm_buffer_begin_access(buffer);
      const auto* bytes = static_cast<const uint8_t*>(wl_shm_buffer_get_data(buffer));
      for (int y = 0; y < commit_.height; ++y)
        std::memcpy(&commit_.pixels[static_cast<size_t>(y) * commit_.width],
                    bytes + static_cast<size_t>(y) * stride, static_cast<size_t>(commit_.width) * 4);
      wl_shm_buffer_end_access(buffer);
      for (uint32_t& pixel : commit_.pixels) pixel &= 0xFFFFFF;
      commit_.bufferScale = bufferScale_;
      commit_.destinationWidth = destinationWidth_;
      commit_.destinationHeight = destinationHeight_;
      ++commit_.count;
      wl_resource_post_event(pendingBuffer_, WL_BUFFER_RELEASE);
    }
    pendingBuffer_ = nullptr;
    for (wl_resource* frame : frames_) {
      wl_resource_post_event(frame, WL_CALLBACK_DONE, 0u);
      wl_resource_destroy(frame);
    }
    frames_.clear();
  }

  wl_display* display_ = nullptr;
  std::thread thread_;
  int rescaleFd_ = -1;
  uint32_t preferred_ = 0;
  std::atomic<uint32_t> nextPreferred_{0};
  // The compositor thread's own.
  wl_resource* output_ = nullptr;
  wl_resource* surface_ = nullptr;
  wl_resource* xdgSurface_ = nullptr;
  wl_resource* toplevel_ = nullptr;
  wl_resource* scale_ = nullptr;
  wl_resource* pendingBuffer_ = nullptr;
  std::vector<wl_resource*> frames_;
  bool configured_ = false;
  int pendingBufferScale_ = 1, bufferScale_ = 1;
  int pendingDestinationWidth_ = 0, pendingDestinationHeight_ = 0, destinationWidth_ = 0,
      destinationHeight_ = 0;
  // Shared with the test's thread.
  std::mutex mutex_;
  CommittedFrame commit_;
};

// The device screen's place in a committed buffer: scale and top left.
struct Placement {
  int scale, left, top;
};

// Whether the frame shows the grid with its cursor at `at`: every device
// pixel a block of whole buffer pixels of one colour, the cursor cell's
// inside in the highlight, and everything around the screen the margin.
testing::AssertionResult ShowsGridAt(const CommittedFrame& frame, const Placement& at) {
  if (frame.pixels.empty()) return testing::AssertionFailure() << "nothing committed";
  auto pixel = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * frame.width + x]; };
  const int right = at.left + kPortraitWidth * at.scale, bottom = at.top + kPortraitHeight * at.scale;
  if (at.left < 0 || at.top < 0 || right > frame.width || bottom > frame.height)
    return testing::AssertionFailure()
           << "the screen does not fit a " << frame.width << " x " << frame.height << " buffer";
  const Area cell = CellInterior(0, 0);
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x)
      if (pixel(at.left + x * at.scale, at.top + y * at.scale) != kHighlight)
        return testing::AssertionFailure() << "device pixel (" << x << ", " << y << ") is not the cursor's";
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool onScreen = x >= at.left && x < right && y >= at.top && y < bottom;
      const uint32_t expected = onScreen ? pixel(at.left + (x - at.left) / at.scale * at.scale,
                                                 at.top + (y - at.top) / at.scale * at.scale)
                                         : kMargin;
      if (pixel(x, y) != expected)
        return testing::AssertionFailure()
               << "buffer pixel (" << x << ", " << y << ") is " << Hex(pixel(x, y)) << ", not "
               << Hex(expected) << (onScreen ? " of its block" : ", the margin");
    }
  return testing::AssertionSuccess();
}

class EndToEndOnFractionalScale : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    compositorDir_ = MakePrivateFolder("fractional");
    ASSERT_FALSE(compositorDir_.empty()) << "cannot make the compositor's folder";
    socket_ = compositorDir_ + "/wayland-0";
    std::string error;
    ASSERT_TRUE(compositor_.Start(socket_, 180, &error)) << error;
  }

  void TearDown() override {
    compositor_.Stop();
    std::error_code ignored;
    if (!compositorDir_.empty()) std::filesystem::remove_all(compositorDir_, ignored);
    EndToEnd::TearDown();
  }

  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = socket_;
    environment["TARNEL_HOST"] = "wayland";
    return environment;
  }

  // The last frame once `shows` holds for it; nullopt when it did not in
  // the answer's time.
  std::optional<CommittedFrame> WaitForFrame(const std::function<bool(const CommittedFrame&)>& shows,
                                             std::chrono::milliseconds timeout) {
    std::optional<CommittedFrame> frame;
    if (!PollUntil(
            [&] {
              frame = compositor_.LastCommit();
              return frame->count > 0 && shows(*frame);
            },
            timeout))
      return std::nullopt;
    return frame;
  }

  std::string compositorDir_;
  std::string socket_;
  FractionalCompositor compositor_;
};

// At a preferred scale of 1.5 on an output of whole scale 2, the 360 x 720
// window is a 540 x 1080 buffer shown through the viewport at 360 x 720
// with a buffer scale of 1, and the device screen goes at 2 in those
// pixels (not at 1.5 surface pixels, which the compositor would blur),
// centred. A new preferred scale of 1.25 makes a 450 x 900 buffer with
// the screen at 1.
TEST_F(EndToEndOnFractionalScale, DrawsTheOutputsPixelsThroughTheViewportAndFollowsANewScale) {
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  std::optional<CommittedFrame> frame = WaitForFrame(
      [](const CommittedFrame& f) {
        return f.width == 540 && f.height == 1080 && ShowsGridAt(f, {2, 30, 220});
      },
      kStartTimeout);
  const CommittedFrame last = compositor_.LastCommit();
  ASSERT_TRUE(frame) << "no 540 x 1080 frame of the grid at 2 from (30, 220); the last was " << last.width
                     << " x " << last.height << " (" << last.count
                     << " commits): " << ShowsGridAt(last, {2, 30, 220}).message() << "; the program "
                     << (program->Running() ? "runs" : "ended") << "\n"
                     << program->Stderr().substr(0, 2000);
  EXPECT_EQ(frame->bufferScale, 1) << "a buffer scale beside the viewport";
  EXPECT_EQ(frame->destinationWidth, kWindowWidth);
  EXPECT_EQ(frame->destinationHeight, kWindowHeight);

  compositor_.SetPreferred(150);
  frame = WaitForFrame(
      [](const CommittedFrame& f) {
        return f.width == 450 && f.height == 900 && ShowsGridAt(f, {1, 105, 290});
      },
      kAnswerTimeout);
  ASSERT_TRUE(frame) << "no 450 x 900 frame of the grid at 1 from (105, 290) after the scale went to 1.25";
  EXPECT_EQ(frame->bufferScale, 1);
  EXPECT_EQ(frame->destinationWidth, kWindowWidth);
  EXPECT_EQ(frame->destinationHeight, kWindowHeight);

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr().find("tarnel:"), std::string::npos) << program->Stderr();
}

}  // namespace
