// The Wayland screen at fractional scales and under the decoration
// answers, on a compositor that offers fractional-scale, viewporter and
// xdg-decoration. None of the compositors packaged here offers
// fractional-scale (Weston 10, sway 1.7, phoc 0.24, cage), so the test
// serves one of its own through libwayland-server: a small compositor with
// wl_compositor, wl_shm, xdg_wm_base, one output at scale 2, wp_viewporter,
// wp_fractional_scale_manager_v1, zxdg_decoration_manager_v1 and a seat
// with a pointer. It makes the program's window 360 x 720 (a phone's
// panel), says a preferred scale, and keeps what the real program commits:
// each buffer's pixels, size and scale, the viewport's destination, the
// cursor, the decoration requests.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/e2e_fixture.h"

// The protocols' interfaces, from the code wayland-scanner made for the
// Wayland screen (the same for either side of the connection).
extern "C" {
extern const wl_interface xdg_wm_base_interface, xdg_positioner_interface, xdg_surface_interface,
    xdg_toplevel_interface, wp_viewporter_interface, wp_viewport_interface,
    wp_fractional_scale_manager_v1_interface, wp_fractional_scale_v1_interface,
    zxdg_decoration_manager_v1_interface, zxdg_toplevel_decoration_v1_interface;
}

namespace {

using namespace e2e;

// The requests' opcodes, in the order of the protocols' descriptions (the
// server's headers name only the events').
enum : uint32_t {
  kDestroy = 0,        // the destructor of every interface here but wl_compositor's
  kCreateSurface = 0,  // wl_compositor
  kCreateRegion = 1,
  kAttach = 1,  // wl_surface
  kFrame = 3,
  kCommit = 6,
  kSetBufferScale = 8,
  kCreatePositioner = 1,  // xdg_wm_base
  kGetXdgSurface = 2,
  kGetToplevel = 1,            // xdg_surface
  kGetViewport = 1,            // wp_viewporter
  kSetDestination = 2,         // wp_viewport
  kGetFractionalScale = 1,     // wp_fractional_scale_manager_v1
  kGetToplevelDecoration = 1,  // zxdg_decoration_manager_v1
  kSetMode = 1,                // zxdg_toplevel_decoration_v1
  kGetPointer = 0,             // wl_seat
  kSetCursor = 0,              // wl_pointer
};
// The events' opcodes that the server's headers do not name.
enum : uint32_t {
  kConfigure = 0,       // xdg_toplevel's, xdg_surface's, zxdg_toplevel_decoration_v1's
  kPreferredScale = 0,  // wp_fractional_scale_v1's
};
constexpr uint32_t kServerSide = 2, kClientSide = 1;

constexpr int kWindowWidth = 360, kWindowHeight = 720;  // surface coordinates
constexpr int kOutputScale = 2;                         // the output's whole scale

// What a surface's last commit with a buffer showed.
struct CommittedFrame {
  int width = 0, height = 0;  // the buffer's
  int bufferScale = 1;
  int destinationWidth = 0, destinationHeight = 0;  // the viewport's, 0 unset
  std::vector<uint32_t> pixels;
  int count = 0;  // commits with a buffer so far
};

// What the compositor saw of the program.
struct Seen {
  CommittedFrame window;
  CommittedFrame cursor;  // the surface of the last set_cursor
  int cursorsSet = 0;     // set_cursor requests with a surface
  bool decorationBeforeCommit = false;
  std::vector<uint32_t> modes;  // set_mode requests
};

class FractionalCompositor {
 public:
  struct Options {
    uint32_t preferred = 180;  // 1.5
    uint32_t decorationAnswer = kServerSide;
  };

  FractionalCompositor() = default;
  ~FractionalCompositor() { Stop(); }

  bool Start(const std::string& socketPath, const Options& options, std::string* error) {
    options_ = options;
    display_ = wl_display_create();
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, this, &Bind<&wl_compositor_interface>);
    wl_global_create(display_, &wl_output_interface, 2, this, &BindOutput);
    wl_global_create(display_, &wl_seat_interface, 5, this, &BindSeat);
    wl_global_create(display_, &xdg_wm_base_interface, 1, this, &Bind<&xdg_wm_base_interface>);
    wl_global_create(display_, &wp_viewporter_interface, 1, this, &Bind<&wp_viewporter_interface>);
    wl_global_create(display_, &wp_fractional_scale_manager_v1_interface, 1, this,
                     &Bind<&wp_fractional_scale_manager_v1_interface>);
    wl_global_create(display_, &zxdg_decoration_manager_v1_interface, 1, this,
                     &Bind<&zxdg_decoration_manager_v1_interface>);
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
    tasksFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    tasksSource_ = wl_event_loop_add_fd(wl_display_get_event_loop(display_), tasksFd_, WL_EVENT_READABLE,
                                        &RunTasks, this);
    thread_ = std::thread([this] { wl_display_run(display_); });
    return true;
  }

  void Stop() {
    if (!display_) return;
    wl_display_terminate(display_);
    thread_.join();
    wl_event_source_remove(tasksSource_);
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
    display_ = nullptr;
    close(tasksFd_);
  }

  // Says a new preferred scale to the window.
  void SetPreferred(uint32_t preferred) {
    Post([this, preferred] {
      if (scale_) wl_resource_post_event(scale_, kPreferredScale, preferred);
    });
  }

  // The pointer comes onto the window at (x, y) in surface coordinates.
  void PointAt(double x, double y) {
    Post([this, x, y] {
      if (!pointer_ || !window_) return;
      wl_resource_post_event(pointer_, WL_POINTER_ENTER, NextSerial(), window_, wl_fixed_from_double(x),
                             wl_fixed_from_double(y));
      wl_resource_post_event(pointer_, WL_POINTER_FRAME);
    });
  }
  // Its left button goes down or up.
  void Press(bool down) {
    Post([this, down] {
      if (!pointer_) return;
      wl_resource_post_event(
          pointer_, WL_POINTER_BUTTON, NextSerial(), 0u, uint32_t{BTN_LEFT},
          uint32_t{down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED});
      wl_resource_post_event(pointer_, WL_POINTER_FRAME);
    });
  }

  Seen Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  struct Surface {
    wl_resource* pendingBuffer = nullptr;
    int pendingScale = 1, scale = 1;
    int pendingDestinationWidth = 0, pendingDestinationHeight = 0, destinationWidth = 0,
        destinationHeight = 0;
    CommittedFrame committed;
    bool committedOnce = false;
  };

  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(tasksFd_, &one, sizeof one);
  }

  static int RunTasks(int fd, uint32_t, void* data) {
    auto* self = static_cast<FractionalCompositor*>(data);
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      tasks.swap(self->tasks_);
    }
    for (auto& task : tasks) task();
    wl_display_flush_clients(self->display_);
    return 0;
  }

  uint32_t NextSerial() { return wl_display_next_serial(display_); }

  template <const wl_interface* kInterface>
  static void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
    Make(client, kInterface, version, id, data);
  }
  static void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* self = static_cast<FractionalCompositor*>(data);
    self->output_ = Make(client, &wl_output_interface, version, id, data);
    wl_resource_post_event(self->output_, WL_OUTPUT_GEOMETRY, 0, 0, 70, 140, 0, "tarnel", "panel", 0);
    wl_resource_post_event(self->output_, WL_OUTPUT_MODE, uint32_t{WL_OUTPUT_MODE_CURRENT},
                           kWindowWidth * kOutputScale, kWindowHeight * kOutputScale, 60000);
    wl_resource_post_event(self->output_, WL_OUTPUT_SCALE, kOutputScale);
    wl_resource_post_event(self->output_, WL_OUTPUT_DONE);
  }
  static void BindSeat(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* seat = Make(client, &wl_seat_interface, version, id, data);
    wl_resource_post_event(seat, WL_SEAT_CAPABILITIES, uint32_t{WL_SEAT_CAPABILITY_POINTER});
  }

  // Every object's requests come to one dispatcher.
  static wl_resource* Make(wl_client* client, const wl_interface* interface, uint32_t version, uint32_t id,
                           void* data) {
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    wl_resource_set_dispatcher(resource, &Dispatch, nullptr, data, nullptr);
    return resource;
  }

  static int Dispatch(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
    auto* resource = static_cast<wl_resource*>(target);
    auto* self = static_cast<FractionalCompositor*>(wl_resource_get_user_data(resource));
    self->Request(resource, opcode, args);
    return 0;
  }

  void Request(wl_resource* resource, uint32_t opcode, wl_argument* args) {
    wl_client* client = wl_resource_get_client(resource);
    auto is = [&](const wl_interface& kind) {
      return std::strcmp(wl_resource_get_class(resource), kind.name) == 0;
    };
    std::lock_guard<std::mutex> lock(mutex_);
    if (is(wl_compositor_interface)) {
      if (opcode == kCreateSurface)
        surfaces_[Make(client, &wl_surface_interface, 4, args[0].n, this)] = Surface{};
      if (opcode == kCreateRegion) Make(client, &wl_region_interface, 1, args[0].n, this);
      return;
    }
    if (is(wl_surface_interface)) {
      SurfaceRequest(resource, opcode, args);
      return;
    }
    if (is(xdg_wm_base_interface)) {
      if (opcode == kCreatePositioner) Make(client, &xdg_positioner_interface, 1, args[0].n, this);
      if (opcode == kGetXdgSurface) {
        xdgSurface_ = Make(client, &xdg_surface_interface, 1, args[0].n, this);
        window_ = reinterpret_cast<wl_resource*>(args[1].o);
      }
    } else if (is(xdg_surface_interface)) {
      if (opcode == kGetToplevel) toplevel_ = Make(client, &xdg_toplevel_interface, 1, args[0].n, this);
    } else if (is(wp_viewporter_interface)) {
      if (opcode == kGetViewport) viewport_ = Make(client, &wp_viewport_interface, 1, args[0].n, this);
    } else if (is(wp_viewport_interface)) {
      if (opcode == kSetDestination && window_) {
        surfaces_[window_].pendingDestinationWidth = args[0].i;
        surfaces_[window_].pendingDestinationHeight = args[1].i;
      }
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
      if (opcode == kGetFractionalScale) {
        scale_ = Make(client, &wp_fractional_scale_v1_interface, 1, args[0].n, this);
        wl_resource_post_event(scale_, kPreferredScale, options_.preferred);
      }
    } else if (is(wp_fractional_scale_v1_interface)) {
      if (opcode == kDestroy) scale_ = nullptr;
    } else if (is(zxdg_decoration_manager_v1_interface)) {
      if (opcode == kGetToplevelDecoration) {
        decoration_ = Make(client, &zxdg_toplevel_decoration_v1_interface, 1, args[0].n, this);
        seen_.decorationBeforeCommit = !window_ || !surfaces_[window_].committedOnce;
      }
    } else if (is(zxdg_toplevel_decoration_v1_interface)) {
      // The answer goes with the next configure, which the compositor
      // sends for it.
      if (opcode == kSetMode) {
        seen_.modes.push_back(args[0].u);
        if (surfaces_[window_].committedOnce) Configure();
      }
      if (opcode == kDestroy) decoration_ = nullptr;
    } else if (is(wl_seat_interface)) {
      if (opcode == kGetPointer) pointer_ = Make(client, &wl_pointer_interface, 5, args[0].n, this);
      return;  // its destructor is release, opcode 3
    } else if (is(wl_pointer_interface)) {
      if (opcode == kSetCursor && args[1].o) {
        cursor_ = reinterpret_cast<wl_resource*>(args[1].o);
        ++seen_.cursorsSet;
        seen_.cursor = surfaces_[cursor_].committed;
      }
      if (opcode == 1) wl_resource_destroy(resource);  // release
      return;
    }
    if (opcode == kDestroy) wl_resource_destroy(resource);
  }

  void SurfaceRequest(wl_resource* resource, uint32_t opcode, wl_argument* args) {
    Surface& surface = surfaces_[resource];
    switch (opcode) {
      case kDestroy:
        surfaces_.erase(resource);
        if (resource == window_) window_ = nullptr;
        if (resource == cursor_) cursor_ = nullptr;
        wl_resource_destroy(resource);
        break;
      case kAttach: surface.pendingBuffer = reinterpret_cast<wl_resource*>(args[0].o); break;
      case kFrame:
        frames_.push_back(Make(wl_resource_get_client(resource), &wl_callback_interface, 1, args[0].n, this));
        break;
      case kSetBufferScale: surface.pendingScale = args[0].i; break;
      case kCommit: Commit(resource, surface); break;
      default: break;
    }
  }

  // The toplevel's size and the decoration's answer, then the surface's
  // configure that makes them the window's.
  void Configure() {
    if (decoration_) wl_resource_post_event(decoration_, kConfigure, options_.decorationAnswer);
    wl_array states;
    wl_array_init(&states);
    wl_resource_post_event(toplevel_, kConfigure, kWindowWidth, kWindowHeight, &states);
    wl_array_release(&states);
    wl_resource_post_event(xdgSurface_, kConfigure, NextSerial());
  }

  void Commit(wl_resource* resource, Surface& surface) {
    if (resource == window_ && !surface.committedOnce) {
      // The first commit, without a buffer: the window goes on the output.
      surface.committedOnce = true;
      if (output_) wl_resource_post_event(resource, WL_SURFACE_ENTER, output_);
      Configure();
      return;
    }
    surface.committedOnce = true;
    surface.scale = surface.pendingScale;
    surface.destinationWidth = surface.pendingDestinationWidth;
    surface.destinationHeight = surface.pendingDestinationHeight;
    if (wl_shm_buffer* buffer = surface.pendingBuffer ? wl_shm_buffer_get(surface.pendingBuffer) : nullptr) {
      CommittedFrame& frame = surface.committed;
      frame.width = wl_shm_buffer_get_width(buffer);
      frame.height = wl_shm_buffer_get_height(buffer);
      const int stride = wl_shm_buffer_get_stride(buffer);
      frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0);
      wl_shm_buffer_begin_access(buffer);
      const auto* bytes = static_cast<const uint8_t*>(wl_shm_buffer_get_data(buffer));
      for (int y = 0; y < frame.height; ++y)
        std::memcpy(&frame.pixels[static_cast<size_t>(y) * frame.width],
                    bytes + static_cast<size_t>(y) * stride, static_cast<size_t>(frame.width) * 4);
      wl_shm_buffer_end_access(buffer);
      for (uint32_t& pixel : frame.pixels) pixel &= 0xFFFFFF;
      frame.bufferScale = surface.scale;
      frame.destinationWidth = surface.destinationWidth;
      frame.destinationHeight = surface.destinationHeight;
      ++frame.count;
      wl_resource_post_event(surface.pendingBuffer, WL_BUFFER_RELEASE);
      if (resource == window_) seen_.window = frame;
      if (resource == cursor_) seen_.cursor = frame;
    }
    surface.pendingBuffer = nullptr;
    for (wl_resource* frame : frames_) {
      wl_resource_post_event(frame, WL_CALLBACK_DONE, 0u);
      wl_resource_destroy(frame);
    }
    frames_.clear();
  }

  Options options_;
  wl_display* display_ = nullptr;
  std::thread thread_;
  int tasksFd_ = -1;
  wl_event_source* tasksSource_ = nullptr;
  // The compositor thread's own, under the mutex while the test reads.
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::map<wl_resource*, Surface> surfaces_;
  wl_resource* output_ = nullptr;
  wl_resource* window_ = nullptr;
  wl_resource* cursor_ = nullptr;
  wl_resource* xdgSurface_ = nullptr;
  wl_resource* toplevel_ = nullptr;
  wl_resource* viewport_ = nullptr;
  wl_resource* scale_ = nullptr;
  wl_resource* decoration_ = nullptr;
  wl_resource* pointer_ = nullptr;
  std::vector<wl_resource*> frames_;
  Seen seen_;
};

// The device screen's place in a committed buffer: scale and top left.
struct Placement {
  int scale, left, top;
};

uint32_t DevicePixel(const CommittedFrame& frame, const Placement& at, int x, int y) {
  return frame.pixels[static_cast<size_t>(at.top + y * at.scale) * frame.width + at.left + x * at.scale];
}

// Whether the frame shows the grid with its cursor on cell (column, row)
// at `at`: every device pixel a block of whole buffer pixels of one
// colour, the cursor cell's inside in the highlight, and everything around
// the screen the margin.
testing::AssertionResult ShowsGridAt(const CommittedFrame& frame, const Placement& at, int column = 0,
                                     int row = 0) {
  if (frame.pixels.empty()) return testing::AssertionFailure() << "nothing committed";
  auto pixel = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * frame.width + x]; };
  const int right = at.left + kPortraitWidth * at.scale, bottom = at.top + kPortraitHeight * at.scale;
  if (at.left < 0 || at.top < 0 || right > frame.width || bottom > frame.height)
    return testing::AssertionFailure()
           << "the screen does not fit a " << frame.width << " x " << frame.height << " buffer";
  const Area cell = CellInterior(column, row);
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x)
      if (DevicePixel(frame, at, x, y) != kHighlight)
        return testing::AssertionFailure() << "device pixel (" << x << ", " << y << ") is not the cursor's";
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool onScreen = x >= at.left && x < right && y >= at.top && y < bottom;
      const uint32_t expected =
          onScreen ? DevicePixel(frame, at, (x - at.left) / at.scale, (y - at.top) / at.scale) : kMargin;
      if (pixel(x, y) != expected)
        return testing::AssertionFailure()
               << "buffer pixel (" << x << ", " << y << ") is " << Hex(pixel(x, y)) << ", not "
               << Hex(expected) << (onScreen ? " of its block" : ", the margin");
    }
  return testing::AssertionSuccess();
}

// The title bar's pixels of the device screen in the frame.
std::vector<uint32_t> TitleBar(const CommittedFrame& frame, const Placement& at) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kTitleBarHeight; ++y)
    for (int x = 0; x < kPortraitWidth; ++x) pixels.push_back(DevicePixel(frame, at, x, y));
  return pixels;
}

// 1.5 on the 360 x 720 window: a 540 x 1080 buffer, the screen at 2 in its
// pixels from (30, 220). 1.25: 450 x 900, at 1 from (105, 290). 1: 360 x
// 720, at 1 from (60, 200).
constexpr Placement kAtOneAndAHalf{2, 30, 220};
constexpr Placement kAtOneAndAQuarter{1, 105, 290};

class EndToEndOnFractionalScale : public EndToEnd {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp()); }

  void StartCompositor(const FractionalCompositor::Options& options) {
    compositorDir_ = MakePrivateFolder("fractional");
    ASSERT_FALSE(compositorDir_.empty()) << "cannot make the compositor's folder";
    socket_ = compositorDir_ + "/wayland-0";
    std::string error;
    compositor_ = std::make_unique<FractionalCompositor>();
    ASSERT_TRUE(compositor_->Start(socket_, options, &error)) << error;
  }

  void TearDown() override {
    compositor_.reset();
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

  // What the compositor saw once `holds`; nullopt when it did not in time.
  std::optional<Seen> WaitFor(const std::function<bool(const Seen&)>& holds,
                              std::chrono::milliseconds timeout) {
    std::optional<Seen> seen;
    if (!PollUntil(
            [&] {
              seen = compositor_->Now();
              return holds(*seen);
            },
            timeout))
      return std::nullopt;
    return seen;
  }

  std::optional<Seen> WaitForGrid(int width, int height, const Placement& at,
                                  std::chrono::milliseconds timeout) {
    return WaitFor(
        [&](const Seen& s) {
          return s.window.width == width && s.window.height == height && ShowsGridAt(s.window, at);
        },
        timeout);
  }

  std::string Situation(ChildProcess& program) {
    const Seen seen = compositor_->Now();
    return "the last frame was " + std::to_string(seen.window.width) + " x " +
           std::to_string(seen.window.height) + " (" + std::to_string(seen.window.count) +
           " commits); the program " + (program.Running() ? "runs" : "ended") + "\n" +
           program.Stderr().substr(0, 2000);
  }

  void ExpectEndsOnTerm(ChildProcess& program) {
    ASSERT_TRUE(program.Signal(SIGTERM));
    std::optional<ExitStatus> status = program.WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_EQ(program.Stderr().find("tarnel:"), std::string::npos) << program.Stderr();
  }

  std::string compositorDir_;
  std::string socket_;
  std::unique_ptr<FractionalCompositor> compositor_;
};

// At a preferred scale of 1.5 on an output of whole scale 2, the 360 x 720
// window is a 540 x 1080 buffer shown through the viewport at 360 x 720
// with a buffer scale of 1, and the device screen goes at 2 in those
// pixels (not at 1.5 surface pixels, which the compositor would blur),
// centred. A new preferred scale of 1.25 makes a 450 x 900 buffer with
// the screen at 1.
TEST_F(EndToEndOnFractionalScale, DrawsTheOutputsPixelsThroughTheViewportAndFollowsANewScale) {
  ASSERT_NO_FATAL_FAILURE(StartCompositor({}));
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  std::optional<Seen> seen = WaitForGrid(540, 1080, kAtOneAndAHalf, kStartTimeout);
  ASSERT_TRUE(seen) << "no 540 x 1080 frame of the grid at 2 from (30, 220): "
                    << ShowsGridAt(compositor_->Now().window, kAtOneAndAHalf).message() << "; "
                    << Situation(*program);
  EXPECT_EQ(seen->window.bufferScale, 1) << "a buffer scale beside the viewport";
  EXPECT_EQ(seen->window.destinationWidth, kWindowWidth);
  EXPECT_EQ(seen->window.destinationHeight, kWindowHeight);

  compositor_->SetPreferred(150);
  seen = WaitForGrid(450, 900, kAtOneAndAQuarter, kAnswerTimeout);
  ASSERT_TRUE(seen) << "no 450 x 900 frame of the grid at 1 from (105, 290) after the scale went to 1.25; "
                    << Situation(*program);
  EXPECT_EQ(seen->window.bufferScale, 1);
  EXPECT_EQ(seen->window.destinationWidth, kWindowWidth);
  EXPECT_EQ(seen->window.destinationHeight, kWindowHeight);
  ExpectEndsOnTerm(*program);
}

// A tap at 1.5 lands on the cell under it: the compositor's surface
// coordinates times 1.5 are the buffer's pixels. The pointer's image goes
// at the next whole scale, 2, and is loaded again at 1 when the scale
// goes to 1.
TEST_F(EndToEndOnFractionalScale, ATapLandsOnItsCellAndTheCursorImageFollowsTheScale) {
  ASSERT_NO_FATAL_FAILURE(StartCompositor({}));
  std::unique_ptr<ChildProcess> program = Start({{"XCURSOR_THEME", "Adwaita"}, {"XCURSOR_SIZE", "24"}});
  ASSERT_TRUE(program);
  std::optional<Seen> grid = WaitForGrid(540, 1080, kAtOneAndAHalf, kStartTimeout);
  ASSERT_TRUE(grid) << Situation(*program);
  const std::vector<uint32_t> gridTitle = TitleBar(grid->window, kAtOneAndAHalf);

  // The middle of cell (2, 3) (player 3, hole 4), in surface coordinates:
  // the stylus going down there moves the grid's cursor to it, and its
  // lifting opens the keypad.
  const Point cell = CentreOf(CellInterior(2, 3));
  const double x = (kAtOneAndAHalf.left + (cell.x + 0.5) * kAtOneAndAHalf.scale) / 1.5;
  const double y = (kAtOneAndAHalf.top + (cell.y + 0.5) * kAtOneAndAHalf.scale) / 1.5;
  compositor_->PointAt(x, y);
  compositor_->Press(true);
  ASSERT_TRUE(WaitFor(
      [](const Seen& s) { return s.window.width == 540 && ShowsGridAt(s.window, kAtOneAndAHalf, 2, 3); },
      kAnswerTimeout))
      << "the cursor did not go to the tapped cell: "
      << ShowsGridAt(compositor_->Now().window, kAtOneAndAHalf, 2, 3).message();
  compositor_->Press(false);
  std::optional<Seen> keypad = WaitFor(
      [&](const Seen& s) {
        return s.window.width == 540 && s.cursorsSet > 0 && s.cursor.count > 0 &&
               TitleBar(s.window, kAtOneAndAHalf) != gridTitle;
      },
      kAnswerTimeout);
  ASSERT_TRUE(keypad) << "the tap did not open the keypad, or no cursor was set; " << Situation(*program);
  EXPECT_EQ(keypad->cursor.bufferScale, 2) << "the cursor's image at 1.5 is not at 2";

  const int cursorsBefore = keypad->cursorsSet;
  compositor_->SetPreferred(120);
  std::optional<Seen> reloaded = WaitFor(
      [&](const Seen& s) {
        return s.window.width == 360 && s.cursorsSet > cursorsBefore && s.cursor.count > 0 &&
               s.cursor.bufferScale == 1;
      },
      kAnswerTimeout);
  ASSERT_TRUE(reloaded) << "the cursor's image was not loaded again at 1; it was set "
                        << compositor_->Now().cursorsSet << " times, its buffer scale "
                        << compositor_->Now().cursor.bufferScale;
  EXPECT_EQ(reloaded->window.bufferScale, 1);
}

// The decoration is asked for server side once, before the window's first
// commit; whatever the compositor answers, the window shows the grid
// (nothing of ours around it) and asks nothing again, as under cage, which
// answers client side.
TEST_F(EndToEndOnFractionalScale, AsksForServerSideDecorationsOnceAndShowsUnderEitherAnswer) {
  struct Case {
    const char* name;
    uint32_t answer;
  } const cases[] = {{"server side", kServerSide}, {"client side", kClientSide}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FractionalCompositor::Options options;
    options.decorationAnswer = c.answer;
    ASSERT_NO_FATAL_FAILURE(StartCompositor(options));
    std::unique_ptr<ChildProcess> program = Start();
    ASSERT_TRUE(program);
    std::optional<Seen> seen = WaitForGrid(540, 1080, kAtOneAndAHalf, kStartTimeout);
    ASSERT_TRUE(seen) << "the window did not show; " << Situation(*program);
    EXPECT_TRUE(seen->decorationBeforeCommit) << "the decoration came after the window's first commit";
    EXPECT_EQ(seen->modes, std::vector<uint32_t>{kServerSide});
    ExpectEndsOnTerm(*program);
    EXPECT_EQ(compositor_->Now().modes, std::vector<uint32_t>{kServerSide}) << "asked again";
    program.reset();
    compositor_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(compositorDir_, ignored);
    compositorDir_.clear();
  }
}

}  // namespace
