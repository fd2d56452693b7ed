/*
 * Finds a cursor picture by theme and name and decodes it. LoadThemeCursor builds the folder list
 * and hands it to FindInTheme, which tries the theme's own files and then, recursively, the themes
 * it inherits from; each file that opens goes through ReadCursorFile, which picks the image
 * nearest the wanted size. A missing or malformed file yields no image, and the search goes on.
 */
#include "host/wayland/cursor_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace host {

namespace {

// An Xcursor file: a header ("Xcur", its size, a version, the number of
// entries), a table of entries (type, subtype, position) and the chunks
// they point at; an image chunk's subtype is its nominal size and its
// header is followed by its ARGB pixels. Every number is a little-endian
// 32-bit word.
constexpr uint32_t kMagic = 0x72756358;  // "Xcur"
constexpr uint32_t kImageType = 0xfffd0002;
// Bounds the table's memory before it is allocated: 65536 entries of 12 bytes are 768 KiB.
constexpr uint32_t kMaxEntries = 0x10000;
constexpr uint32_t kMaxSide = 0x7fff;
constexpr uint32_t kImageHeaderWords = 9;  // size, type, subtype, version, width, height, hot x, hot y, delay
constexpr int kMaxInherits = 8;            // how deep a theme's inheritance is followed

uint32_t Word(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Fills the whole range or fails. pread may deliver less than asked, hence the loop; the end of
// the file and an error both count as failure, and `out` may then be partly written. The
// descriptor's own position does not move.
bool ReadAt(int fd, uint64_t offset, void* out, size_t bytes) {
  auto* target = static_cast<unsigned char*>(out);
  while (bytes > 0) {
    ssize_t n = pread(fd, target, bytes, static_cast<off_t>(offset));
    if (n <= 0) return false;
    target += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// The themes named on the Inherits line of a theme's index.theme. Read
// with stdio, which the process has set up already, not a C++ stream,
// whose first use sets up the C++ locales.
std::vector<std::string> InheritedThemes(const std::string& indexFile) {
  std::vector<std::string> themes;
  std::FILE* in = std::fopen(indexFile.c_str(), "re");
  if (!in) return themes;
  char text[1024];
  while (std::fgets(text, sizeof text, in)) {
    std::string line = text;
    if (line.rfind("Inherits", 0) != 0) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string list = line.substr(equals + 1);
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find_first_of(",; \t\r\n", start);
      if (end == std::string::npos) end = list.size();
      // Two separators in a row leave an empty piece, which is dropped: "one, two" gives "one" and
      // "two", and nothing for the gap between comma and space.
      if (end > start) themes.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    // Only the first Inherits line that has an equals sign counts.
    break;
  }
  std::fclose(in);
  return themes;
}

// Depth first: the theme's own files in every folder come before any parent, and a parent's whole
// ancestry before the next parent. `seen` is shared by the entire search, so themes that inherit
// from each other end it instead of looping, and a theme reached by two ways is searched once.
std::optional<CursorImage> FindInTheme(const std::string& theme, const std::string& name, int size,
                                       const std::vector<std::string>& path, std::set<std::string>& seen,
                                       int depth) {
  // The name becomes one part of a path, so one with a slash is refused.
  if (theme.empty() || theme.find('/') != std::string::npos || !seen.insert(theme).second)
    return std::nullopt;
  for (const std::string& folder : path) {
    int fd = open((folder + "/" + theme + "/cursors/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::optional<CursorImage> image = ReadCursorFile(fd, size);
    close(fd);
    if (image) return image;
  }
  // The first theme has depth 0. A theme at depth 8 still has its own files tried, but its parents
  // are not.
  if (depth >= kMaxInherits) return std::nullopt;
  for (const std::string& folder : path)
    for (const std::string& parent : InheritedThemes(folder + "/" + theme + "/index.theme"))
      if (auto image = FindInTheme(parent, name, size, path, seen, depth + 1)) return image;
  return std::nullopt;
}

}  // namespace

// Reads by absolute offsets and leaves the descriptor open for the caller to close. Each number
// from the file is checked before it sizes an allocation.
std::optional<CursorImage> ReadCursorFile(int fd, int size) {
  unsigned char header[16];
  if (!ReadAt(fd, 0, header, sizeof header) || Word(header) != kMagic) return std::nullopt;
  const uint32_t headerBytes = Word(header + 4), entries = Word(header + 12);
  if (headerBytes < sizeof header || entries == 0 || entries > kMaxEntries) return std::nullopt;
  std::vector<unsigned char> table(static_cast<size_t>(entries) * 12);
  // The table starts where the header says it ends, which may be beyond the 16 bytes read here.
  if (!ReadAt(fd, headerBytes, table.data(), table.size())) return std::nullopt;

  // The nearest nominal size, and of it the first image (an animated
  // cursor's first frame).
  const unsigned char* best = nullptr;
  uint32_t bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < entries; ++i) {
    const unsigned char* entry = table.data() + static_cast<size_t>(i) * 12;
    if (Word(entry) != kImageType) continue;
    int64_t nominal = Word(entry + 4);
    // Taken in 64 bits, as a nominal size may exceed an int. The cap of UINT32_MAX - 1 keeps every
    // distance below the starting value, so the first image entry is always accepted.
    uint32_t distance = static_cast<uint32_t>(std::min<int64_t>(std::llabs(nominal - size), UINT32_MAX - 1));
    // Strictly less, so the earlier entry wins a tie: for a wanted 28, sizes 24 and 32 are both 4
    // away and the one listed first stays. The same rule keeps the first frame among images of one
    // size.
    if (distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;

  unsigned char chunk[kImageHeaderWords * 4];
  // Held in 64 bits so that adding the chunk's header size below cannot wrap.
  const uint64_t position = Word(best + 8);
  if (!ReadAt(fd, position, chunk, sizeof chunk)) return std::nullopt;
  const uint32_t chunkBytes = Word(chunk), width = Word(chunk + 16), height = Word(chunk + 20);
  const uint32_t hotX = Word(chunk + 24), hotY = Word(chunk + 28);
  // The chunk must repeat the image type its table entry claimed. The side limit lets width and
  // height fit an int, and a hot spot may lie on the far edge, equal to the width or height.
  if (chunkBytes < sizeof chunk || Word(chunk + 4) != kImageType || width == 0 || height == 0 ||
      width > kMaxSide || height > kMaxSide || hotX > width || hotY > height)
    return std::nullopt;
  CursorImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.hotX = static_cast<int>(hotX);
  image.hotY = static_cast<int>(hotY);
  image.nominalSize = static_cast<int>(Word(chunk + 8));
  image.pixels.resize(static_cast<size_t>(width) * height);
  std::vector<unsigned char> bytes(image.pixels.size() * 4);
  // The pixels follow the header's stated size, not the 36 bytes known here, so a longer header is
  // skipped over.
  if (!ReadAt(fd, position + chunkBytes, bytes.data(), bytes.size())) return std::nullopt;
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = Word(bytes.data() + i * 4);
  return image;
}

// Earlier folders win within a theme. A non-empty XCURSOR_PATH replaces the whole list, and its
// folders are taken as they stand, without "/icons" added.
std::vector<std::string> CursorSearchPath() {
  std::vector<std::string> path;
  auto addList = [&path](const std::string& list, const std::string& suffix) {
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string folder = list.substr(start, end - start);
      if (folder.rfind("~/", 0) == 0) folder = Home() + folder.substr(1);
      // Empty items, as from "a::b" or a trailing colon, are dropped; otherwise the suffix alone
      // would become a folder at the root.
      if (!folder.empty()) path.push_back(folder + suffix);
      start = end + 1;
    }
  };
  if (const char* own = std::getenv("XCURSOR_PATH"); own && *own) {
    addList(own, "");
    return path;
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // With XDG_DATA_HOME unset and HOME as /home/u, this adds /home/u/.local/share/icons.
  addList(dataHome && *dataHome ? std::string(dataHome) : Home() + "/.local/share", "/icons");
  addList("~/.icons", "");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  addList(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share", "/icons");
  addList("/usr/share/pixmaps", "");
  return path;
}

// A null or empty theme means "default". A named theme that lacks the cursor does not fall back to
// "default" unless its inheritance leads there.
std::optional<CursorImage> LoadThemeCursor(const char* theme, const std::string& name, int size) {
  std::set<std::string> seen;
  return FindInTheme(theme && *theme ? theme : "default", name, size, CursorSearchPath(), seen, 0);
}

}  // namespace host
