#include "host/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A whole number from min to max, or nothing.
bool ReadNumber(const char* text, long min, long max, long* value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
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
  return settings;
}

}  // namespace host
