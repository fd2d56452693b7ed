/*
 * Builds the host's Settings from environment variables and picks a whole-number window scale for
 * a display. ReadSettings starts from the struct's defaults and overwrites a field only when its
 * variable parses, so a bad value costs one warning line at most. FitScale works apart from it, on
 * an asked scale where 0 means none. Both stay silent when `warnings` is null.
 */
#include "host/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A whole number from min to max, or nothing.
bool ReadNumber(const char* text, long min, long max, long* value) {
  // strtol reads an empty text as 0 without setting errno, which would pass wherever the range
  // holds 0.
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Overflow shows only in errno, hence its reset above; `*end` refuses trailing text, so "2x"
  // fails.
  if (errno || *end || v < min || v > max) return false;
  *value = v;
  return true;
}

}  // namespace

Settings ReadSettings(std::FILE* warnings) {
  Settings settings;
  if (const char* scale = std::getenv("TARNEL_SCALE")) {
    long value;
    if (ReadNumber(scale, 1, 16, &value))
      settings.scale = static_cast<int>(value);
    else if (warnings)
      std::fprintf(warnings, "tarnel: TARNEL_SCALE must be a whole number from 1 to 16; choosing one\n");
  }
  if (const char* orientation = std::getenv("TARNEL_ORIENTATION")) {
    if (std::strcmp(orientation, "landscape") == 0)
      settings.landscape = true;
    else if (std::strcmp(orientation, "portrait") != 0 && warnings)
      std::fprintf(warnings, "tarnel: TARNEL_ORIENTATION must be portrait or landscape; using portrait\n");
  }
  if (const char* frames = std::getenv("TARNEL_QUIT_AFTER_FRAMES")) {
    long value;
    if (ReadNumber(frames, 1, 1000000000, &value))
      settings.quitAfterFrames = value;
    else if (warnings)
      std::fprintf(warnings, "tarnel: TARNEL_QUIT_AFTER_FRAMES must be a positive whole number; ignored\n");
  }
  if (const char* screen = std::getenv("TARNEL_HOST")) {
    if (std::strcmp(screen, "wayland") == 0)
      settings.screen = ScreenChoice::Wayland;
    else if (std::strcmp(screen, "x11") == 0)
      settings.screen = ScreenChoice::X11;
    else if (warnings)
      std::fprintf(warnings, "tarnel: TARNEL_HOST must be wayland or x11; choosing by the displays there\n");
  }
  return settings;
}

int FitScale(int asked, int width, int height, int displayWidth, int displayHeight, std::FILE* warnings) {
  constexpr int kLargestChosen = 3;  // unasked, a larger window than this is rarely wanted
  const bool known = displayWidth > 0 && displayHeight > 0;
  auto fits = [&](int scale) {
    return !known || (width * scale <= displayWidth && height * scale <= displayHeight);
  };
  // Here `fits` accepts everything, so the loop below would keep 3.
  if (asked <= 0 && !known) return 1;
  // Unasked, a 240x320 screen on a 1024x768 display starts at 3 (720x960, too tall) and settles on
  // 2 (480x640).
  int scale = asked > 0 ? asked : kLargestChosen;
  while (scale > 1 && !fits(scale)) --scale;
  if (asked > 0 && scale != asked && warnings)
    std::fprintf(warnings,
                 "tarnel: TARNEL_SCALE=%d makes a %dx%d window, larger than the %dx%d display; using %d\n",
                 asked, width * asked, height * asked, displayWidth, displayHeight, scale);
  return scale;
}

}  // namespace host
