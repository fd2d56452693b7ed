// The host's settings, read from the environment at start (the program
// has no options). A value that does not read is reported on standard
// error and the default is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Which screen the user asked for by TARNEL_HOST.
enum class ScreenChoice : uint8_t {
  Unasked,  // chosen by the displays there (host/screen_choice.h)
  Wayland,  // the Wayland screen of our own
  X11,      // the SDL screen
};

struct Settings {
  int scale = 0;             // TARNEL_SCALE: whole-number window scale; 0 chooses
  bool landscape = false;    // TARNEL_ORIENTATION: portrait or landscape at start
  long quitAfterFrames = 0;  // TARNEL_QUIT_AFTER_FRAMES: close after that many frames; 0 never
  ScreenChoice screen = ScreenChoice::Unasked;  // TARNEL_HOST: wayland or x11
  // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID, which the entry takes out
  // of the environment (host/activation_token.h); ReadSettings leaves it
  // empty. The screen brings its first window to the front with it.
  std::string activationToken;
};

Settings ReadSettings(std::FILE* warnings);

// The whole-number scale of a `width` x `height` screen on a display whose
// usable area is `displayWidth` x `displayHeight` (0 x 0 when unknown):
// unasked (0), the largest of 1 to 3 at which it fits; asked, the asked
// scale when it fits, else the largest that does, with one line on
// `warnings`. Never below 1; on an unknown display, 1 or the asked scale.
int FitScale(int asked, int width, int height, int displayWidth, int displayHeight, std::FILE* warnings);

}  // namespace host
