// The host: what puts the device screen somewhere a person sees it. It
// knows one framebuffer and raw input, never windows; z-order, painting,
// focus and the soft keys belong to the window manager and the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gdi/framebuffer.h"
#include "host/settings.h"

namespace host {

enum class EventType : uint8_t {
  PointerDown,  // the stylus touches the screen at (x, y)
  PointerMove,
  PointerUp,
  KeyDown,  // virtualKey, with the modifier state
  KeyUp,
  Text,  // committed text, one UTF-16 unit in `unit`
  // The input method's text being composed, whole, in `text` (empty: the
  // composition ended, committed or cancelled); `cursor` and `length` in
  // UTF-16 units of it: the part it works on (a clause being converted),
  // or with a length of 0 the cursor alone.
  Composition,
  Close,   // the user or the system asks the program to close
  Wake,    // another thread has something for the window manager
  Expose,  // the host lost its picture: present everything again
};

struct Event {
  EventType type = EventType::Wake;
  int x = 0;  // screen pixels of the device
  int y = 0;
  uint32_t virtualKey = 0;
  bool control = false;
  bool shift = false;
  char16_t unit = 0;
  std::u16string text = {};
  int cursor = 0;
  int length = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;

  // Opens the screen with the device size in pixels and the host's
  // settings, which the entry read once (a screen reads none of its own).
  // On failure answers false with a one-line reason in `error`.
  virtual bool Open(int width, int height, const Settings& settings, std::string* error) = 0;
  // The device screen turned: a new size in pixels.
  virtual void Resize(int width, int height) = 0;
  virtual void SetTitle(std::u16string_view title) = 0;
  // The name desktops know the program's window by (X11 class, Wayland
  // app id); takes effect when the host window is made.
  virtual void SetClassName(std::u16string_view name) = 0;
  // The colour, 0x00RRGGBB, of whatever the host window shows around the
  // device screen when the window system gives it a size of its own: the
  // platform hands in its soft-key bar's, so the margins read as the
  // device's frame.
  virtual void SetMarginColor(uint32_t rgb) = 0;
  // Shows the framebuffer's `dirty` area.
  virtual void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) = 0;
  // Waits for the next raw input event, at most timeoutMs (negative:
  // without a limit). False when none came in time.
  virtual bool WaitEvent(Event* event, int timeoutMs) = 0;
  // Makes a WaitEvent in progress return a Wake event; safe from any thread.
  virtual void Wake() = 0;
  // Brings the host's window in front of the user: with the activation
  // token another start of the program was given (host/activation_token.h),
  // or with an empty one when there is none, which the screen then gets
  // for itself where the window system asks for one.
  virtual void Raise(std::string_view activationToken) = 0;
  // Starts or stops the host's text input: its input method and, on a
  // phone, the on-screen keyboard. Typed text comes as Text events and a
  // composition as Composition events only while it runs.
  virtual void SetTextInput(bool on) = 0;
  // Where the text being typed stands, in device pixels, so that the input
  // method puts its candidates beside it; the screen maps it to its window
  // as it maps the framebuffer.
  virtual void SetTextInputArea(const gdi::Rect& area) = 0;
  // Drops the input method's composition in progress without stopping the
  // text input (the focus went on to another field).
  virtual void CancelComposition() = 0;
  virtual uint32_t NowMilliseconds() = 0;
};

// The table of screens, by name. Each binary registers the screens it
// links before it makes one: the program's entry the SDL screen ("sdl"),
// the tests and benchmarks the headless one ("headless"), so the program
// carries no test driver. Registering a name again replaces its maker.
using ScreenMaker = std::unique_ptr<Screen> (*)();
void RegisterScreen(std::string_view name, ScreenMaker make);
// A new screen of the registered name; null for a name nobody registered.
std::unique_ptr<Screen> CreateScreen(std::string_view name);

}  // namespace host
