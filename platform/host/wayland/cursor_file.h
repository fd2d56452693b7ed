// One cursor image from the user's cursor theme, read straight from its
// Xcursor file: the theme's folder on the icon path (XCURSOR_PATH, else
// the usual folders), then the themes it inherits from, as libXcursor and
// libwayland-cursor look them up. Only the one cursor the screen shows is
// read, at the one size it asks, where loading the whole theme at the
// pointer's first entry read every cursor of it (some 380 million
// instructions and 4 MiB of memory with Adwaita).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct CursorImage {
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  int nominalSize = 0;           // the size the file gives the image
  std::vector<uint32_t> pixels;  // premultiplied ARGB, rows from the top
};

// The image of the size nearest `size` (pixels) of the first frame of the
// cursor `name` in `theme` (or "default" when null or empty); nothing when
// no theme on the path has it or its file does not read.
std::optional<CursorImage> LoadThemeCursor(const char* theme, const std::string& name, int size);

// The image nearest `size` in the Xcursor file's bytes; nothing when they
// are no Xcursor file or one cut short.
std::optional<CursorImage> ReadCursorFile(int fd, int size);

// The folders a theme is looked for in: XCURSOR_PATH's, else the user's
// and the system's icon folders.
std::vector<std::string> CursorSearchPath();

}  // namespace host
