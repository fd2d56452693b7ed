// The device screen as one SDL window, scaled by a whole number with
// nearest-neighbour pixels, centred in whatever size the window system
// gives the window. The window is made at the first present, so a copy of
// the program that ends at once (a second start) never shows one.
//
// Sections: the process's start, opening, presenting, waiting for events
// (and why the host waits itself on X11), translating SDL's events.
#include "host/sdl/sdl_screen.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "host/close_signals.h"
#include "host/sdl/key_map.h"
#include "host/sdl/presenter.h"
#include "host/sdl/text_editing.h"
#include "host/window_layout.h"
#include "host/sdl/x11_errors.h"
#include "host/sdl/x11_window.h"
#include "kernel/codepage.h"

namespace host {

namespace {

// Ends the program that cannot be shown, as a missing display does: one
// line and status 1. It runs inside a present, with the program's threads
// still going, so it ends at once rather than through exit's destructors.
[[noreturn]] void CannotShow(const std::string& why) {
  std::fprintf(stderr, "tarnel: cannot show the window: %s\n", why.c_str());
  std::fflush(stderr);
  _exit(1);
}

class SdlScreen final : public Screen {
 public:
  ~SdlScreen() override {
    closeSignals_.Stop();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (onX11_) {
      SyncX11(x11_);  // while the host's error handler is in place
      ReportX11Errors(stderr);
    }
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  // ---- Opening ------------------------------------------------------------

  bool Open(int width, int height, const Settings& settings, std::string* error) override {
    width_ = width;
    height_ = height;
    BlockCloseSignals();
    // Present through the window surface: without this hint SDL first
    // makes a hidden OpenGL context, which costs several starts' worth.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");  // one finger is the stylus
    // A tap on the window while another has the focus is a tap like any
    // other, as on the device; SDL would drop the press that comes within
    // 10 ms of the focus it gives.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A composition comes whole in one event, its cursor counted from its
    // start; without this SDL cuts a long one (ten Japanese characters)
    // into pieces whose "cursor" is each piece's offset.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // This is the X11 screen: SDL's X11 driver alone, whatever a user's
    // SDL_VIDEODRIVER names (the Wayland screen is the program's own, and
    // SDL's Wayland driver would need EGL), and no fallback to SDL's
    // offscreen driver, which shows nobody anything.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot open a display: ") + SDL_GetError();
      return false;
    }
    videoStarted_ = true;
    wakeEvent_ = SDL_RegisterEvents(2);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeEvent_ == static_cast<Uint32>(-1) || wakeFd_ < 0) {
      *error = std::string("cannot open a display: ") + (wakeFd_ < 0 ? std::strerror(errno) : SDL_GetError());
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    onX11_ = driver && std::strcmp(driver, "x11") == 0;
    if (onX11_) {
      InstallX11ErrorHandlers();
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // to hear of the window's destruction
    }
    SDL_StopTextInput();
    scale_ = ChooseScale(settings.scale);
    quitAfterFrames_ = settings.quitAfterFrames;
    closeSignals_.Start([this] { PushOwnEvent(1); });
    return true;
  }

  void SetMarginColor(uint32_t rgb) override { margin_ = rgb; }

  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
    whole_ = true;
    if (!window_ || windowLost_) return;
    // The window asks for the turned screen at the scale; whatever size it
    // gets, or keeps, the next present fits the screen into it whole.
    if (onX11_) {
      RequestX11WindowSize(x11_, width_ * scale_, height_ * scale_, width_, height_);
      return;
    }
    SDL_SetWindowMinimumSize(window_, width_, height_);
    SDL_SetWindowSize(window_, width_ * scale_, height_ * scale_);
  }

  void SetTitle(std::u16string_view title) override {
    title_ = kernel::ConvertToUtf8(title);
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
  }

  void SetClassName(std::u16string_view name) override { className_ = kernel::ConvertToUtf8(name); }

  // ---- Presenting -----------------------------------------------------------

  void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) override {
    // The frame limit of the benchmarks closes the program as from outside,
    // once this frame is shown.
    if (++framesPresented_ == quitAfterFrames_) PushOwnEvent(1);
    if (windowLost_) DropLostWindow();
    if (!window_) {
      MakeWindow();
      whole_ = true;
    }
    Shown shown;
    if (!presenter_->PixelSize(&shown.pixelWidth, &shown.pixelHeight)) {
      whole_ = true;  // nothing to draw into now: everything goes up at the next present
      return;
    }
    SDL_GetWindowSize(window_, &shown.windowWidth, &shown.windowHeight);
    shown.layout = FitScreen(framebuffer.width(), framebuffer.height(), shown.pixelWidth, shown.pixelHeight);
    bool whole = whole_ || shown.layout != shown_.layout;
    bool moved = shown.layout != shown_.layout || shown.windowWidth != shown_.windowWidth ||
                 shown.windowHeight != shown_.windowHeight;
    shown_ = shown;
    whole_ = false;
    if (moved) ApplyTextInputArea();  // the field stands elsewhere on the window now
    presenter_->Present(framebuffer, dirty, shown.layout, whole, margin_);
  }

  // The token goes unused: X11's window managers take SDL's raise (a
  // _NET_ACTIVE_WINDOW request) as it is.
  void Raise(std::string_view) override {
    if (!window_ || windowLost_) return;  // the next present makes a new one, in front
    SDL_RestoreWindow(window_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }

  void SetTextInput(bool on) override {
    textInput_ = on;
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }

  void SetTextInputArea(const gdi::Rect& area) override {
    textInputArea_ = area;
    ApplyTextInputArea();
  }

  // SDL 2.26 has a call that drops a composition (SDL_ClearComposition)
  // but no X11 or Wayland driver behind it; stopping the text input resets
  // the input method on every driver, and it starts again at once.
  void CancelComposition() override {
    if (!textInput_) return;
    SDL_StopTextInput();
    SDL_StartTextInput();
  }

  uint32_t NowMilliseconds() override { return SDL_GetTicks(); }

  // ---- Waiting ----------------------------------------------------------------

  bool WaitEvent(Event* event, int timeoutMs) override {
    Uint32 start = SDL_GetTicks();
    for (;;) {
      if (!pending_.empty()) {
        *event = pending_.front();
        pending_.pop_front();
        return true;
      }
      int left = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - static_cast<int>(SDL_GetTicks() - start));
      SDL_Event e;
      bool got = onX11_ ? TakeX11Event(&e, left) : SDL_WaitEventTimeout(&e, left) != 0;
      if (!got) return false;
      if (Translate(e, event)) return true;
    }
  }

  void Wake() override { PushOwnEvent(0); }

 private:
  // The scale fitted to the display (FitScale): an asked one that does not
  // fit gives way, with one line on standard error.
  int ChooseScale(int asked) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) bounds.w = bounds.h = 0;
    return FitScale(asked, width_, height_, bounds.w, bounds.h, stderr);
  }

  // The text input area in the window's coordinates, through the same
  // transform as the framebuffer's pixels; kept in device pixels, so that
  // it can be told again whenever that transform changes.
  void ApplyTextInputArea() {
    gdi::Rect pixels = shown_.pixelWidth > 0
                           ? shown_.layout.OnWindow(textInputArea_)
                           : gdi::Rect{textInputArea_.left * scale_, textInputArea_.top * scale_,
                                       textInputArea_.right * scale_, textInputArea_.bottom * scale_};
    // SDL takes the rectangle in window coordinates, which a high-DPI
    // window counts in fewer units than its pixels.
    auto toWindowX = [&](int x) {
      return shown_.pixelWidth > 0 ? x * shown_.windowWidth / shown_.pixelWidth : x;
    };
    auto toWindowY = [&](int y) {
      return shown_.pixelHeight > 0 ? y * shown_.windowHeight / shown_.pixelHeight : y;
    };
    SDL_Rect rect{toWindowX(pixels.left), toWindowY(pixels.top),
                  toWindowX(pixels.right) - toWindowX(pixels.left),
                  toWindowY(pixels.bottom) - toWindowY(pixels.top)};
    SDL_SetTextInputRect(&rect);
  }

  // The window asks for the screen's size at the scale, by hints a
  // desktop may honour; it is resizable so that the window system can give
  // it another size (SDL keeps a fixed-size window at its own size when a
  // Wayland compositor maximises it) and counts in real pixels.
  void MakeWindow() {
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width_ * scale_, height_ * scale_,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) CannotShow(SDL_GetError());
    SDL_SetWindowMinimumSize(window_, width_, height_);
    std::string surfaceError;
    presenter_ = CreateSurfacePresenter(window_, &surfaceError);
    if (!presenter_) CannotShow("no window surface (" + surfaceError + ")");
    // Desktops know the window by the program's window class, which must be
    // on the window before it is mapped.
    SetX11WindowClass(window_, className_);
    if (std::optional<X11Window> x = X11WindowOf(window_)) x11_ = *x;
    SDL_ShowWindow(window_);
  }

  // The X window was destroyed by another client: the SDL window that
  // stood for it goes too (its requests on the X window are expected to
  // fail) and the next present makes a new one.
  void DropLostWindow() {
    presenter_.reset();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    windowLost_ = false;
  }

  // SDL 2.26 waits on X11 with a wake-up of its own: while it waits with a
  // window, every event pushed, by its own dispatch or by another thread,
  // sends a ClientMessage to that window over a second X connection. Such
  // a message can reach the server after the window was destroyed through
  // the first, and Xlib then reports BadWindow for X_SendEvent. So the host
  // never lets SDL wait: it pumps SDL's events and waits itself on the X
  // connection and on an eventfd that the other threads' wakes write.
  bool TakeX11Event(SDL_Event* e, int timeoutMs) {
    Uint32 start = SDL_GetTicks();
    for (;;) {
      if (SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
      SDL_PumpEvents();
      if (SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
      ReportX11Errors(stderr);  // after the pump: a window's destruction is known by now
      int left = timeoutMs < 0 ? -1 : timeoutMs - static_cast<int>(SDL_GetTicks() - start);
      if (timeoutMs >= 0 && left <= 0) return false;
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {x11_.connection, POLLIN, 0}};
      int count = x11_.connection >= 0 ? 2 : 1;  // no window yet: no X events to wait for
      if (poll(fds, count, left) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t wakes;
        [[maybe_unused]] ssize_t n = read(wakeFd_, &wakes, sizeof wakes);
      }
    }
  }

  // Safe from any thread: SDL's queue has a lock of its own, and on X11 the
  // eventfd wakes the wait above without a request to the X server.
  void PushOwnEvent(Uint32 offset) {
    SDL_Event e{};
    e.type = wakeEvent_ + offset;
    SDL_PushEvent(&e);
    if (onX11_) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
  }

  // ---- Translating ------------------------------------------------------------

  // A point in SDL's window coordinates (logical pixels on a scaled
  // Wayland output) in the window's real pixels, as last presented.
  std::pair<int, int> WindowPixel(int x, int y) const {
    if (shown_.windowWidth <= 0 || shown_.windowHeight <= 0) return {x, y};
    return {static_cast<int>(static_cast<int64_t>(x) * shown_.pixelWidth / shown_.windowWidth),
            static_cast<int>(static_cast<int64_t>(y) * shown_.pixelHeight / shown_.windowHeight)};
  }

  // The stylus goes down only on the screen: a tap in the margins goes
  // nowhere. While it is down, its moves and its lifting off count at the
  // nearest device pixel, margins or not.
  bool TranslatePointer(EventType type, int x, int y, Event* event) {
    bool down = type == EventType::PointerDown;
    if (!down && !stylusDown_) return false;
    auto [px, py] = WindowPixel(x, y);
    const gdi::Rect& s = shown_.layout.screen;
    if (down && !s.Contains(px, py)) return false;
    std::optional<DevicePoint> point =
        shown_.layout.DevicePixelAt(std::clamp(px, s.left, s.right - 1), std::clamp(py, s.top, s.bottom - 1));
    if (!point) return false;
    stylusDown_ = type != EventType::PointerUp;
    event->type = type;
    event->x = point->x;
    event->y = point->y;
    return true;
  }

  bool Translate(const SDL_Event& e, Event* event) {
    *event = Event{};
    switch (e.type) {
      // X11's lost connection ends the program (x11_errors.h).
      case SDL_QUIT: event->type = EventType::Close; return true;
      case SDL_WINDOWEVENT:
        // A resized window, like a lost picture, is presented again whole.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) whole_ = true;
          event->type = EventType::Expose;
          return true;
        }
        return false;
      case SDL_SYSWMEVENT:
        // Destroyed by another client: a close from outside, and the
        // window comes back at the next present for what the program
        // shows then (the question about unsaved scores).
        if (window_ && !windowLost_ && IsX11WindowDestroyed(*e.syswm.msg, x11_.id)) {
          ForgetX11Window(x11_.id);
          windowLost_ = true;
          stylusDown_ = false;
          pending_.push_back(Event{EventType::Expose});
          event->type = EventType::Close;
          return true;
        }
        return false;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || windowLost_) return false;
        return TranslatePointer(e.type == SDL_MOUSEBUTTONDOWN ? EventType::PointerDown : EventType::PointerUp,
                                e.button.x, e.button.y, event);
      case SDL_MOUSEMOTION:
        // A stylus only moves on the screen while it touches it.
        if (!(e.motion.state & SDL_BUTTON_LMASK) || windowLost_) return false;
        return TranslatePointer(EventType::PointerMove, e.motion.x, e.motion.y, event);
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event->virtualKey = VirtualKeyFromSdl(e.key.keysym.sym);
        if (!event->virtualKey) return false;
        event->type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        event->control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        event->shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        return true;
      case SDL_TEXTINPUT:
        for (char16_t unit : kernel::ConvertFromUtf8(e.text.text)) {
          Event text{EventType::Text};
          text.unit = unit;
          pending_.push_back(text);
        }
        return false;  // the units come out one by one from the pending events
      case SDL_TEXTEDITING:
        *event = CompositionFromSdl(e.edit.text, e.edit.start, e.edit.length);
        return true;
      case SDL_TEXTEDITING_EXT:
        // A long composition, in text of SDL's own that is ours to free.
        *event = CompositionFromSdl(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length);
        SDL_free(e.editExt.text);
        return true;
      default:
        if (e.type == wakeEvent_) {
          event->type = EventType::Wake;
          return true;
        }
        if (e.type == wakeEvent_ + 1) {
          event->type = EventType::Close;
          return true;
        }
        return false;
    }
  }

  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;             // the one the window asks for
  long quitAfterFrames_ = 0;  // 0: never
  long framesPresented_ = 0;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  // Where the last present put the screen, and the window's size then in
  // SDL's window coordinates and in pixels.
  struct Shown {
    WindowLayout layout;
    int windowWidth = 0, windowHeight = 0;
    int pixelWidth = 0, pixelHeight = 0;
  } shown_;
  bool whole_ = true;        // the next present shows everything and the margins
  uint32_t margin_ = 0;      // 0x00RRGGBB
  bool windowLost_ = false;  // destroyed by another client; made anew at the next present
  bool stylusDown_ = false;  // went down on the screen, not yet lifted
  bool videoStarted_ = false;
  bool onX11_ = false;
  X11Window x11_;         // the window's, once it is made on X11
  Uint32 wakeEvent_ = 0;  // and wakeEvent_ + 1 for a close by signal
  int wakeFd_ = -1;
  std::string title_;
  std::string className_;
  std::deque<Event> pending_;  // translated events still to hand out
  bool textInput_ = false;
  gdi::Rect textInputArea_;         // device pixels
  CloseSignalThread closeSignals_;  // a close signal is own event 1
};

}  // namespace

}  // namespace host

// The module's one entry, which the program finds by name when it loads it.
extern "C" __attribute__((visibility("default"))) host::Screen* TarnelCreateSdlScreen() {
  return new host::SdlScreen();
}
