// The device screen as one SDL window, scaled by a whole number with
// nearest-neighbour pixels, presented through the window surface. The
// window is made at the first present, so a copy of the program that ends
// at once (a second start) never shows one.
#include "host/sdl/sdl_screen.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "host/sdl/key_map.h"
#include "host/sdl/text_editing.h"
#include "host/sdl/x11_window_class.h"
#include "kernel/codepage.h"

namespace host {

namespace {

// The video drivers that put a window on a display the environment names,
// in SDL's own order. With none named, X11 is tried so that SDL says why
// there is no display.
std::string DisplayDrivers() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
  if (hasX11 && hasWayland) return "x11,wayland";
  return hasWayland ? "wayland" : "x11";
}

// The signals that close the program from outside. They are blocked in
// every thread and taken by one thread of their own, which turns them into
// a close event.
sigset_t CloseSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

class SdlScreen final : public Screen {
 public:
  ~SdlScreen() override {
    if (signalThread_.joinable()) {
      stopping_ = true;
      pthread_kill(signalThread_.native_handle(), SIGHUP);
      signalThread_.join();
    }
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(int width, int height, const Settings& settings, std::string* error) override {
    width_ = width;
    height_ = height;
    sigset_t signals = CloseSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Present through the window surface: without this hint SDL first
    // makes a hidden OpenGL context, which costs several starts' worth.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");  // one finger is the stylus
    // A composition comes whole in one event, its cursor counted from its
    // start; without this SDL cuts a long one (ten Japanese characters)
    // into pieces whose "cursor" is each piece's offset.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Only a driver that shows the window to somebody: SDL would otherwise
    // fall back to its offscreen driver. SDL_VIDEODRIVER still names any.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot open a display: ") + SDL_GetError();
      return false;
    }
    videoStarted_ = true;
    wakeEvent_ = SDL_RegisterEvents(2);
    if (wakeEvent_ == static_cast<Uint32>(-1)) {
      *error = std::string("cannot open a display: ") + SDL_GetError();
      return false;
    }
    SDL_StopTextInput();
    scale_ = ChooseScale(settings.scale);
    quitAfterFrames_ = settings.quitAfterFrames;
    signalThread_ = std::thread([this] { TakeSignals(); });
    return true;
  }

  void Resize(int width, int height) override {
    width_ = width;
    height_ = height;
    if (window_) SDL_SetWindowSize(window_, width_ * scale_, height_ * scale_);
  }

  void SetTitle(std::u16string_view title) override {
    title_ = kernel::ConvertToUtf8(title);
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
  }

  void SetClassName(std::u16string_view name) override { className_ = kernel::ConvertToUtf8(name); }

  void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) override {
    // The frame limit of the benchmarks closes the program as from outside,
    // once this frame is shown.
    if (++framesPresented_ == quitAfterFrames_) PushOwnEvent(1);
    gdi::Rect area = dirty;
    if (!window_) {
      if (!MakeWindow()) return;
      area = framebuffer.Bounds();  // a new surface holds nothing yet
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    area = gdi::Intersect(area, framebuffer.Bounds());
    area = gdi::Intersect(area, {0, 0, surface->w / scale_, surface->h / scale_});
    if (area.Empty()) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    CopyScaled(framebuffer, area, surface);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect rect{area.left * scale_, area.top * scale_, area.Width() * scale_, area.Height() * scale_};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }

  bool WaitEvent(Event* event, int timeoutMs) override {
    for (;;) {
      if (!pendingText_.empty()) {
        *event = Event{EventType::Text};
        event->unit = pendingText_.front();
        pendingText_.pop_front();
        return true;
      }
      SDL_Event e;
      int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
      if (!got) return false;
      if (Translate(e, event)) return true;
    }
  }

  void Wake() override { PushOwnEvent(0); }

  void Raise() override {
    if (!window_) return;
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
    SDL_Rect rect{textInputArea_.left * scale_, textInputArea_.top * scale_, textInputArea_.Width() * scale_,
                  textInputArea_.Height() * scale_};
    SDL_SetTextInputRect(&rect);
  }

  bool MakeWindow() {
    // Desktops know the window by the program's window class, which must be
    // on the window before it is mapped.
    // FIXME: on Wayland the app id stays SDL's own (the executable's name):
    // SDL 2 reads SDL_VIDEO_WAYLAND_WMCLASS only when its video starts.
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width_ * scale_, height_ * scale_, SDL_WINDOW_HIDDEN);
    if (!window_) return false;
    SetX11WindowClass(window_, className_);
    SDL_ShowWindow(window_);
    return true;
  }

  void CopyScaled(const gdi::Framebuffer& framebuffer, const gdi::Rect& area, SDL_Surface* surface) {
    bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                  surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = area.top; y < area.bottom; ++y) {
      const uint32_t* source = framebuffer.Pixels().data() + static_cast<size_t>(y) * framebuffer.width();
      for (int sy = 0; sy < scale_; ++sy) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<size_t>(y * scale_ + sy) * surface->pitch);
        if (surface->format->BytesPerPixel != 4) return;  // every display SDL opens here is 32-bit
        for (int x = area.left; x < area.right; ++x) {
          uint32_t pixel = source[x];
          if (!direct)
            pixel = SDL_MapRGB(surface->format, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
          else
            pixel |= 0xFF000000;
          uint32_t* out = row + x * scale_;
          for (int sx = 0; sx < scale_; ++sx) out[sx] = pixel;
        }
      }
    }
  }

  bool Translate(const SDL_Event& e, Event* event) {
    *event = Event{};
    switch (e.type) {
      case SDL_QUIT: event->type = EventType::Close; return true;
      case SDL_WINDOWEVENT:
        // A turned screen's new surface, like a lost picture, is presented
        // again whole.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          event->type = EventType::Expose;
          return true;
        }
        return false;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) return false;
        event->type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::PointerDown : EventType::PointerUp;
        event->x = e.button.x / scale_;
        event->y = e.button.y / scale_;
        return true;
      case SDL_MOUSEMOTION:
        // A stylus only moves on the screen while it touches it.
        if (!(e.motion.state & SDL_BUTTON_LMASK)) return false;
        event->type = EventType::PointerMove;
        event->x = e.motion.x / scale_;
        event->y = e.motion.y / scale_;
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event->virtualKey = VirtualKeyFromSdl(e.key.keysym.sym);
        if (!event->virtualKey) return false;
        event->type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        event->control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        event->shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        return true;
      case SDL_TEXTINPUT:
        for (char16_t unit : kernel::ConvertFromUtf8(e.text.text)) pendingText_.push_back(unit);
        return false;  // the units come out one by one above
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

  void PushOwnEvent(Uint32 offset) {
    SDL_Event e{};
    e.type = wakeEvent_ + offset;
    SDL_PushEvent(&e);
  }

  void TakeSignals() {
    sigset_t signals = CloseSignals();
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) continue;
      if (stopping_) return;
      PushOwnEvent(1);
    }
  }

  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;
  long quitAfterFrames_ = 0;  // 0: never
  long framesPresented_ = 0;
  SDL_Window* window_ = nullptr;
  bool videoStarted_ = false;
  Uint32 wakeEvent_ = 0;  // and wakeEvent_ + 1 for a close by signal
  std::string title_;
  std::string className_;
  std::deque<char16_t> pendingText_;
  bool textInput_ = false;
  gdi::Rect textInputArea_;  // device pixels
  std::thread signalThread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace

std::unique_ptr<Screen> CreateSdlScreen() { return std::make_unique<SdlScreen>(); }

}  // namespace host
