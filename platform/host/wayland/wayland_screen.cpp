// The device screen as one xdg_toplevel on a Wayland compositor, drawn
// into shared-memory buffers at the largest whole scale that fits the
// size the compositor gives it, centred, the margins in the bar's colour
// (the same fit as the SDL screen's, window_layout.h). The window is made
// at the first present, so a copy of the program that ends at once (a
// second start) never shows one.
//
// Frames: a present keeps the framebuffer's dirty area in a copy of the
// device screen; a frame is drawn into one of two buffers, only a released
// one, at most one commit a frame callback, with only the damaged part.
// Idle, the screen waits in one poll on the display, the wake eventfd and
// the key repeat's timerfd, with nothing to wake it.
//
// What each protocol asks stands in a file of its own, which this one
// hooks in: the seat's input (seat_input.h), the outputs' scales
// (output_scales.h), fractional scales (fractional_scale.h), the
// decorations (decoration.h), the input method (text_input.h), the raise
// (activation.h) and the pointer's image (pointer_cursor.h).
//
// Sections: globals and the window, presenting, waiting for events, the
// end of the display.
#include "host/wayland/wayland_screen.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/wayland/activation.h"
#include "host/wayland/decoration.h"
#include "host/wayland/fractional_scale.h"
#include "host/wayland/output_scales.h"
#include "host/wayland/pointer_cursor.h"
#include "host/wayland/seat_input.h"
#include "host/wayland/shm_buffer.h"
#include "host/wayland/surface_scale.h"
#include "host/wayland/text_input.h"
#include "host/close_signals.h"
#include "kernel/codepage.h"
#include "host/window_layout.h"
#include "xdg-shell-client-protocol.h"

#ifndef TARNEL_APP_ID
#error "the build gives TARNEL_APP_ID, the installed desktop file's name"
#endif

namespace host {

namespace {

// The versions of the globals the screen speaks, and the least it takes:
// wl_compositor 4 for damage_buffer, wl_seat 5 for repeat_info and the
// devices' release (wl_output 2, for its scale, in output_scales.cpp). A
// compositor with an older seat is one without input here.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kSeatVersion = 5;

// The compositor went away: the program cannot be shown again, and the
// journal on disk keeps an unsaved round for the next start, so it ends
// at once, with its threads still going, rather than through exit's
// destructors.
[[noreturn]] void DisplayLost() {
  std::fprintf(stderr,
               "tarnel: the Wayland display went away; an unsaved round is kept for the next start\n");
  std::fflush(stderr);
  _exit(1);
}

class WaylandScreen final : public Screen {
 public:
  ~WaylandScreen() override {
    closeSignals_.Stop();
    buffers_[0].Destroy();
    buffers_[1].Destroy();
    if (frame_) wl_callback_destroy(frame_);
    activation_.Destroy();
    decoration_.Destroy();
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
    fractional_.Destroy();
    if (surface_) wl_surface_destroy(surface_);
    cursor_.Destroy();
    input_.ReleaseDevices();
    textInput_.Release();
    if (seat_) wl_seat_destroy(seat_);
    outputs_.Destroy();
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (repeatFd_ >= 0) close(repeatFd_);
  }

  // ---- Globals and the window ------------------------------------------------

  // Connects to the display and learns its globals, what the entry needs
  // to choose the screen (whether it decorates windows) and what Open
  // goes on from; false with the reason in `error` when no compositor this
  // screen can show on answers.
  bool Connect(std::string* error) {
    outputs_.changed = [this] { UpdateBufferScale(); };
    display_ = wl_display_connect(nullptr);
    if (!display_) {
      *error = std::string("cannot open the Wayland display: ") + std::strerror(errno);
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what the bound ones say at once (the outputs'
    // modes and scales).
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
      *error = "the Wayland display does not answer";
      return false;
    }
    if (!compositor_ || !shm_ || !wmBase_) {
      *error = std::string("the Wayland compositor offers no ") + (!compositor_ ? "wl_compositor 4"
                                                                   : !shm_      ? "wl_shm"
                                                                                : "xdg_wm_base");
      return false;
    }
    return true;
  }

  // Whether the compositor's registry offers server-side decorations.
  bool OffersDecorations() const { return decoration_.Offered(); }

  bool Open(int width, int height, const Settings& settings, std::string* error) override {
    width_ = width;
    height_ = height;
    quitAfterFrames_ = settings.quitAfterFrames;
    startupToken_ = settings.activationToken;
    if (!display_ && !Connect(error)) return false;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    repeatFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeFd_ < 0 || repeatFd_ < 0) {
      *error = std::string("cannot open the Wayland display: ") + std::strerror(errno);
      return false;
    }
    input_.armRepeat = [this](int delayMs, int intervalMs) { ArmRepeat(delayMs, intervalMs); };
    cursor_.Init(compositor_, shm_);
    input_.setCursor = [this](wl_pointer* pointer, uint32_t serial) { cursor_.Show(pointer, serial); };
    fractional_.changed = [this] {
      MarkAllStale();
      needsDraw_ = true;
    };
    scale_ = ChooseScale(settings.scale);
    start_ = Monotonic();
    // The signals that close the program from outside wake the wait.
    closeSignals_.Start([this] {
      closeAsked_ = true;
      Wake();
    });
    return true;
  }

  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
    if (toplevel_) xdg_toplevel_set_min_size(toplevel_, width_, height_);
    // The compositor's size holds; a side it left to the window (0) is
    // the turned screen's at the scale, as in the configure.
    if (compositorWidth_ <= 0) logicalWidth_ = width_ * scale_;
    if (compositorHeight_ <= 0) logicalHeight_ = height_ * scale_;
    MarkAllStale();
  }

  void SetTitle(std::u16string_view title) override {
    title_ = kernel::ConvertToUtf8(title);
    if (toplevel_) xdg_toplevel_set_title(toplevel_, title_.c_str());
  }

  // The app id is the installed desktop file's name, whatever the class.
  void SetClassName(std::u16string_view) override {}

  void SetMarginColor(uint32_t rgb) override { margin_ = rgb; }

  // Through xdg-activation (activation.h). Before the window is made, the
  // token waits for it.
  void Raise(std::string_view activationToken) override {
    if (!surface_) {
      if (!activationToken.empty()) startupToken_ = activationToken;
      return;
    }
    activation_.Activate(surface_, activationToken, seat_, input_.LastInputSerial(), TARNEL_APP_ID);
  }

  void SetTextInput(bool on) override {
    input_.SetTextInput(on);
    textInput_.SetEnabled(on);
  }
  void SetTextInputArea(const gdi::Rect& area) override { textInput_.SetArea(area); }
  void CancelComposition() override { textInput_.CancelComposition(); }

  uint32_t NowMilliseconds() override { return static_cast<uint32_t>(Monotonic() - start_); }

  void Wake() override {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }

 private:
  static uint64_t Monotonic() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  }

  // The scale the window asks for, fitted to the largest output's size in
  // logical pixels.
  int ChooseScale(int asked) {
    int displayWidth = 0, displayHeight = 0;
    outputs_.LargestLogicalSize(&displayWidth, &displayHeight);
    return FitScale(asked, width_, height_, displayWidth, displayHeight, stderr);
  }

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto* self = static_cast<WaylandScreen*>(data);
    auto bind = [&](const wl_interface* kind, uint32_t wanted) {
      return wl_registry_bind(registry, name, kind, std::min(version, wanted));
    };
    if (self->activation_.BindIfActivation(registry, name, interface) ||
        self->decoration_.Bind(registry, name, interface, version) ||
        self->fractional_.Bind(registry, name, interface, version) ||
        self->outputs_.Bind(registry, name, interface, version))
      return;
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= kCompositorVersion) {
      self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
      self->wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(self->wmBase_, &kWmBaseListener, self);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && version >= kSeatVersion &&
               !self->seat_) {
      self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
      self->seatName_ = name;
      wl_seat_add_listener(self->seat_, &kSeatListener, self);
      self->textInput_.SetSeat(self->seat_);
    } else if (std::strcmp(interface, zwp_text_input_manager_v3_interface.name) == 0) {
      self->textInput_.SetManager(
          static_cast<zwp_text_input_manager_v3*>(bind(&zwp_text_input_manager_v3_interface, 1)));
    }
  }

  // A seat that goes takes its devices along; an output that goes, its scale.
  static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* self = static_cast<WaylandScreen*>(data);
    if (self->seat_ && name == self->seatName_) {
      self->input_.ReleaseDevices();
      self->textInput_.SetSeat(nullptr);
      wl_seat_destroy(self->seat_);
      self->seat_ = nullptr;
    }
    self->outputs_.Remove(name);
  }

  static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

  static void SeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    static_cast<WaylandScreen*>(data)->input_.FollowCapabilities(seat, caps);
  }

  static void SeatName(void*, wl_seat*, const char*) {}

  // The surface's buffer goes at the largest scale of the outputs it is
  // on, so that its pixels are the output's own.
  static void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
    static_cast<WaylandScreen*>(data)->outputs_.Enter(output);
  }
  static void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
    static_cast<WaylandScreen*>(data)->outputs_.Leave(output);
  }

  // Until the surface is on an output, the largest scale of them all (the
  // one output's, mostly), so that the first frame is drawn sharp and not
  // drawn again when the surface enters.
  void UpdateBufferScale() {
    const int scale = outputs_.BufferScale();
    if (scale == bufferScale_) return;
    bufferScale_ = scale;
    MarkAllStale();
    needsDraw_ = true;
  }

  static void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* self = static_cast<WaylandScreen*>(data);
    xdg_surface_ack_configure(surface, serial);
    self->decoration_.ApplyConfigure();
    self->compositorWidth_ = self->pendingWidth_;
    self->compositorHeight_ = self->pendingHeight_;
    // A size of 0 leaves the window's to us: the screen at the scale.
    int width = self->compositorWidth_ > 0 ? self->compositorWidth_ : self->width_ * self->scale_;
    int height = self->compositorHeight_ > 0 ? self->compositorHeight_ : self->height_ * self->scale_;
    if (width != self->logicalWidth_ || height != self->logicalHeight_) {
      self->logicalWidth_ = width;
      self->logicalHeight_ = height;
      self->MarkAllStale();
    }
    self->configured_ = true;
    // Every configure is answered by a commit of its own.
    self->needsDraw_ = true;
  }

  static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* self = static_cast<WaylandScreen*>(data);
    self->pendingWidth_ = width;
    self->pendingHeight_ = height;
  }

  // The window's close: the exit question, as the SDL window's.
  static void ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<WaylandScreen*>(data)->input_.Events().push_back(Event{EventType::Close});
  }

  // The window asks for the screen at the scale, no smaller than the
  // device screen, and is configured before anything is drawn.
  void MakeWindow() {
    surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(surface_, &kSurfaceListener, this);
    fractional_.Attach(surface_);
    textInput_.SetSurface(surface_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    decoration_.Attach(toplevel_);
    xdg_toplevel_set_title(toplevel_, title_.c_str());
    xdg_toplevel_set_app_id(toplevel_, TARNEL_APP_ID);
    xdg_toplevel_set_min_size(toplevel_, width_, height_);
    wl_surface_commit(surface_);
    while (!configured_)
      if (wl_display_dispatch(display_) < 0) DisplayLost();
    // The launcher's token brings the new window to the front, as it asks.
    if (!startupToken_.empty())
      activation_.Activate(surface_, startupToken_, nullptr, std::nullopt, TARNEL_APP_ID);
    startupToken_.clear();
  }

  // ---- Presenting --------------------------------------------------------------

  void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) override {
    // The frame limit of the benchmarks closes the program as from outside,
    // once the compositor has shown this frame (the frame callback of the
    // commit that holds it).
    if (++framesPresented_ == quitAfterFrames_) quitFrame_ = QuitFrame::Presented;
    if (framebuffer.width() != deviceWidth_ || framebuffer.height() != deviceHeight_) {
      deviceWidth_ = framebuffer.width();
      deviceHeight_ = framebuffer.height();
      device_.assign(static_cast<size_t>(deviceWidth_) * deviceHeight_, 0);
      damage_ = framebuffer.Bounds();
      MarkAllStale();
    }
    gdi::Rect area = gdi::Intersect(dirty, framebuffer.Bounds());
    std::span<const uint32_t> pixels = framebuffer.Pixels();
    for (int y = area.top; y < area.bottom; ++y) {
      size_t row = static_cast<size_t>(y) * deviceWidth_;
      std::copy(pixels.begin() + static_cast<long>(row + area.left),
                pixels.begin() + static_cast<long>(row + area.right),
                device_.begin() + static_cast<long>(row + area.left));
    }
    damage_ = gdi::Union(damage_, area);
    needsDraw_ = true;
    if (!surface_) MakeWindow();
    DrawIfReady();
  }

  void MarkAllStale() {
    for (ShmBuffer& b : buffers_) b.picture.staleWhole = true;
  }

  // Draws the next frame when there is one to draw, the last one was shown
  // (its frame callback came) and a buffer is free.
  void DrawIfReady() {
    if (!needsDraw_ || !configured_ || frame_ || device_.empty()) return;
    ShmBuffer* buffer = !buffers_[0].busy ? &buffers_[0] : !buffers_[1].busy ? &buffers_[1] : nullptr;
    if (!buffer) return;  // the release of one brings the frame
    const SurfaceScale scale = FrameScale(fractional_.Offered(), fractional_.preferred(), bufferScale_);
    const FrameGeometry frame = PlanFrame(deviceWidth_, deviceHeight_, logicalWidth_, logicalHeight_, scale);
    const int width = frame.bufferWidth, height = frame.bufferHeight;
    if (buffer->width() != width || buffer->height() != height) {
      if (!buffer->Make(shm_, width, height)) return;
    }
    const WindowLayout& layout = frame.layout;
    if (layout != layout_ || scale != shownScale_) {
      layout_ = layout;
      MarkAllStale();
    }
    input_.SetLayout(layout_, scale);
    textInput_.SetLayout(layout_, scale);
    const bool whole = buffer->picture.staleWhole;
    BufferPicture* const pictures[] = {&buffers_[0].picture, &buffers_[1].picture};
    PaintBuffer({device_, deviceWidth_, deviceHeight_}, layout_, margin_, damage_, buffer->picture, pictures);
    // A fractional scale goes through the viewport, the buffer's own scale
    // staying 1; a whole one through the buffer's scale.
    if (scale != shownScale_) {
      if (!fractional_.Offered()) wl_surface_set_buffer_scale(surface_, scale.WholeAbove());
      cursor_.SetScale(scale.WholeAbove(), input_.pointer());
    }
    fractional_.SetDestination(logicalWidth_, logicalHeight_);
    // What changed since the committed picture: all of it when the
    // buffer's layout or size is new.
    bool newPicture = whole && (scale != shownScale_ || width != shownWidth_ || height != shownHeight_ ||
                                layout_ != shownLayout_);
    gdi::Rect damage = newPicture ? gdi::Rect{0, 0, width, height} : layout_.OnWindow(damage_);
    wl_surface_attach(surface_, buffer->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, damage.left, damage.top, damage.Width(), damage.Height());
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &kFrameListener, this);
    wl_surface_commit(surface_);
    buffer->busy = true;
    if (quitFrame_ == QuitFrame::Presented) quitFrame_ = QuitFrame::Committed;
    shownScale_ = scale;
    shownWidth_ = width;
    shownHeight_ = height;
    shownLayout_ = layout_;
    damage_ = {};
    needsDraw_ = false;
  }

  static void FrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandScreen*>(data);
    wl_callback_destroy(callback);
    self->frame_ = nullptr;
    if (self->quitFrame_ == QuitFrame::Committed) {
      self->quitFrame_ = QuitFrame::None;
      self->input_.Events().push_back(Event{EventType::Close});
    }
    self->DrawIfReady();
  }

  // ---- Waiting for events --------------------------------------------------------

  bool WaitEvent(Event* event, int timeoutMs) override {
    const uint64_t start = Monotonic();
    for (;;) {
      std::deque<Event>& events = input_.Events();
      if (!events.empty()) {
        *event = events.front();
        events.pop_front();
        return true;
      }
      int left = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - static_cast<int>(Monotonic() - start));
      if (!Dispatch(left) && input_.Events().empty()) return false;
    }
  }

  // One wait: dispatches what is queued, sends what is to send, and waits
  // up to timeoutMs for the display, a wake or the key repeat. False when
  // nothing came in time.
  bool Dispatch(int timeoutMs) {
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) DisplayLost();
    DrawIfReady();
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      DisplayLost();
    }
    if (!input_.Events().empty()) {
      wl_display_cancel_read(display_);
      return true;
    }
    pollfd fds[3] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakeFd_, POLLIN, 0}, {repeatFd_, POLLIN, 0}};
    int ready = poll(fds, 3, timeoutMs);
    if (ready <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      wl_display_cancel_read(display_);
      DisplayLost();
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display_) < 0) DisplayLost();
    } else {
      wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) DisplayLost();
    if (fds[1].revents & POLLIN) {
      uint64_t wakes;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &wakes, sizeof wakes);
      if (closeAsked_.exchange(false)) input_.Events().push_back(Event{EventType::Close});
      input_.Events().push_back(Event{EventType::Wake});
    }
    if (fds[2].revents & POLLIN) {
      uint64_t expirations = 0;
      if (read(repeatFd_, &expirations, sizeof expirations) == sizeof expirations)
        input_.RepeatKey(expirations);
    }
    DrawIfReady();
    return true;
  }

  void ArmRepeat(int delayMs, int intervalMs) {
    itimerspec timer{};
    timer.it_value = {delayMs / 1000, (delayMs % 1000) * 1000000L};
    timer.it_interval = {intervalMs / 1000, (intervalMs % 1000) * 1000000L};
    // A first delay of 0 repeats at once; a zero it_value would stop it.
    if (delayMs == 0 && intervalMs > 0) timer.it_value.tv_nsec = 1;
    timerfd_settime(repeatFd_, 0, &timer, nullptr);
  }

  static constexpr wl_registry_listener kRegistryListener = {&Global, &GlobalRemove};
  static constexpr xdg_wm_base_listener kWmBaseListener = {&Ping};
  static constexpr wl_seat_listener kSeatListener = {&SeatCapabilities, &SeatName};
  static constexpr wl_surface_listener kSurfaceListener = {&SurfaceEnter, &SurfaceLeave};
  static constexpr xdg_surface_listener kXdgSurfaceListener = {&XdgSurfaceConfigure};
  static constexpr xdg_toplevel_listener kToplevelListener = {&ToplevelConfigure, &ToplevelClose, nullptr,
                                                              nullptr};  // bounds, capabilities: version 4
  static constexpr wl_callback_listener kFrameListener = {&FrameDone};

  int width_ = 0;  // the device screen, as the platform last said
  int height_ = 0;
  int scale_ = 1;  // the one the window asks for
  long quitAfterFrames_ = 0;
  long framesPresented_ = 0;
  // The frame after which the benchmarks' limit closes: presented, then
  // committed, and the close comes with its frame callback.
  enum class QuitFrame { None, Presented, Committed } quitFrame_ = QuitFrame::None;
  uint64_t start_ = 0;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wl_seat* seat_ = nullptr;
  uint32_t seatName_ = 0;
  OutputScales outputs_;

  wl_surface* surface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  bool configured_ = false;
  int pendingWidth_ = 0, pendingHeight_ = 0;        // the toplevel's configure, until the surface's
  int compositorWidth_ = 0, compositorHeight_ = 0;  // the size it gave, 0 for ours
  int logicalWidth_ = 0, logicalHeight_ = 0;        // the window, in surface coordinates
  int bufferScale_ = 1;                             // the outputs' whole scale

  // The device screen as presented, what of it is not yet committed, and
  // the buffers it goes into.
  std::vector<uint32_t> device_;
  int deviceWidth_ = 0, deviceHeight_ = 0;
  gdi::Rect damage_;
  bool needsDraw_ = false;
  ShmBuffer buffers_[2];
  wl_callback* frame_ = nullptr;  // the last commit's, until it is shown
  WindowLayout layout_;
  // What the last commit showed.
  WindowLayout shownLayout_;
  std::optional<SurfaceScale> shownScale_;
  int shownWidth_ = 0, shownHeight_ = 0;
  uint32_t margin_ = 0;

  PointerCursor cursor_;
  ToplevelDecoration decoration_;
  FractionalScale fractional_;

  SeatInput input_;
  TextInput textInput_{input_.Events()};  // after the seat's input, whose queue it shares
  int wakeFd_ = -1;
  int repeatFd_ = -1;
  std::string title_;
  Activation activation_;
  // The launcher's token, or a raise's before the window: for the window when it comes.
  std::string startupToken_;
  CloseSignalThread closeSignals_;
  std::atomic<bool> closeAsked_{false};
};

}  // namespace

}  // namespace host

// The module's one entry, which the program finds by name when it loads it.
extern "C" __attribute__((visibility("default"))) host::Screen* TarnelConnectWaylandScreen(
    bool* serverDecorations, std::string* error) {
  auto screen = std::make_unique<host::WaylandScreen>();
  if (!screen->Connect(error)) return nullptr;
  *serverDecorations = screen->OffersDecorations();
  return screen.release();
}
