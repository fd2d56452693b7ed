// What the host does with its window on the X11 video driver itself,
// through Xlib: SDL 2 has no call for these. Xlib stays inside the x11_
// files, its macros (None, Bool, Status, ...) out of the rest of the host.
#pragma once

#include <optional>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace host {

// Puts `className` as both parts of the X11 class hint (WM_CLASS) of a
// window that is not mapped yet. SDL 2 takes the class of its windows from
// SDL_VIDEO_X11_WMCLASS once, when its video starts, which is before the
// program has named its window class; so the host sets it on the window
// itself. Does nothing on another video driver.
void SetX11WindowClass(SDL_Window* window, const std::string& className);

// The X connection a window of the x11 driver is on, and its X id.
struct X11Window {
  void* display = nullptr;  // Xlib's Display
  int connection = -1;      // the descriptor to wait on for the display's events
  unsigned long id = 0;
};
// Nothing for a window of another driver.
std::optional<X11Window> X11WindowOf(SDL_Window* window);

// Waits until the X server has answered every request made on the
// connection so far, so that their errors reach the host's handler (SDL
// puts Xlib's default one back as its video ends).
void SyncX11(const X11Window& window);

// Asks the window system to give the window `width` x `height` pixels, and
// to keep it at least `minWidth` x `minHeight`, as the device screen turns.
// SDL hears of the size the window gets from the X server (ConfigureNotify),
// never takes the asked one for it: a window manager that holds a size of
// its own (a phone's, which keeps every window full screen) leaves the
// window as it is, and SDL's picture of it with it. SDL_SetWindowSize would
// take the asked size as the window's once its wait for the window manager
// ran out, and draw the screen at the top left of a smaller picture.
void RequestX11WindowSize(const X11Window& window, int width, int height, int minWidth, int minHeight);

// Whether an X event that SDL passed on says that the X window `id` is
// gone: destroyed by another client, as `xdotool windowclose` does.
bool IsX11WindowDestroyed(const SDL_SysWMmsg& message, unsigned long id);

}  // namespace host
