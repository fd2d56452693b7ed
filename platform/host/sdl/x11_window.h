// The X11 class of the host window.
#pragma once

#include <string>

struct SDL_Window;

namespace host {

// Puts `className` as both parts of the X11 class hint (WM_CLASS) of a
// window that is not mapped yet. SDL 2 takes the class of its windows from
// SDL_VIDEO_X11_WMCLASS once, when its video starts, which is before the
// program has named its window class; so the host sets it on the window
// itself. Does nothing on another video driver.
void SetX11WindowClass(SDL_Window* window, const std::string& className);

}  // namespace host
