// The font cache: its head of stamps, reading it and writing it.
#include "gdi/font_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/paths.h"
#include "kernel/regular_file.h"

namespace gdi {
namespace {

constexpr const char* kCacheHeader = "tarnel font cache 1\n";
constexpr const char* kCacheName = "font-cache";  // in the program's cache folder
constexpr size_t kMaxCacheBytes = 64 * 1024;
constexpr size_t kMaxFontPath = 4096;

// What identifies a file or folder as it is now: its size and modification
// time, following links; "missing" when it cannot be seen.
std::string Stamp(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return "missing";
  char text[80];
  std::snprintf(text, sizeof text, "%lld %lld.%09ld", static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
  return text;
}

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folders at any depth under `folder`, each followed by its own, in
// name order. Entries are stat'ed only when the folder's listing does not
// say whether they are folders (links among them), and the walk stops
// kMaxFontFolderDepth deep, so that a loop of links ends.
constexpr int kMaxFontFolderDepth = 8;
void AddSubfolders(const std::string& folder, int depth, std::vector<std::string>& folders) {
  if (depth >= kMaxFontFolderDepth) return;
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = folder + "/" + entry->d_name;
      struct stat info = {};
      const bool isFolder =
          entry->d_type == DT_DIR || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                      stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
      if (isFolder) found.push_back(std::move(path));
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  for (std::string& path : found) {
    folders.push_back(path);
    AddSubfolders(path, depth + 1, folders);
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line per thing fontconfig's answer depends on, with its stamp: the
// variables that move its configuration, its configuration files and
// folders (and each file of the system's conf.d, whose entries are links
// that change without their folder), the folders of its caches (fc-cache
// rewrites them when fonts are installed or removed), and the font folders
// with every folder inside them, where a font added by hand without
// fc-cache changes its folder's time. The user's folders are the ones
// fontconfig reads, by the XDG rules; those that are not known are left
// out.
std::string ConfigurationStamps() {
  std::string stamps;
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
    stamps += std::string("env ") + name + "=" + EnvironmentValue(name) + "\n";
  std::vector<std::string> paths;
  std::string configFile = EnvironmentValue("FONTCONFIG_FILE");
  paths.push_back(configFile.empty() ? "/etc/fonts/fonts.conf" : configFile);
  paths.push_back("/etc/fonts/conf.d");
  for (const std::string& name : FolderEntries("/etc/fonts/conf.d"))
    paths.push_back("/etc/fonts/conf.d/" + name);
  const std::string home = kernel::HomeFolder();
  const std::string configHome = kernel::XdgBaseFolder(kernel::XdgBase::kConfig);
  const std::string cacheHome = kernel::XdgBaseFolder(kernel::XdgBase::kCache);
  const std::string dataHome = kernel::XdgBaseFolder(kernel::XdgBase::kData);
  auto under = [](const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : folder + name;
  };
  for (const std::string& path :
       {under(configHome, "/fontconfig"), under(configHome, "/fontconfig/fonts.conf"),
        under(configHome, "/fontconfig/conf.d"), under(home, "/.fonts.conf"), under(home, "/.fonts.conf.d"),
        std::string("/var/cache/fontconfig"), under(cacheHome, "/fontconfig")})
    if (!path.empty()) paths.push_back(path);
  for (const std::string& fonts : {under(home, "/.fonts"), under(dataHome, "/fonts"),
                                   std::string("/usr/share/fonts"), std::string("/usr/local/share/fonts")}) {
    if (fonts.empty()) continue;
    paths.push_back(fonts);
    AddSubfolders(fonts, 0, paths);
  }
  for (const std::string& path : paths) stamps += "config " + path + " " + Stamp(path) + "\n";
  return stamps;
}

// Makes a folder and its parents, private to the user; false when it
// cannot be had.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Writes all of `text` to `fd`; 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // a regular file takes a byte or says why not
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The one line of a cache that was not kept.
void SayNotKept(const std::string& why) {
  std::fprintf(stderr, "tarnel: the font cache cannot be written: %s\n", why.c_str());
}

}  // namespace

std::string FontCacheHead(const std::string& family) {
  return std::string(kCacheHeader) + "family " + family + "\n" + ConfigurationStamps();
}

std::optional<FontFile> ReadFontCache(const std::string& folder, const std::string& head) {
  if (folder.empty()) return std::nullopt;
  std::optional<std::string> text = kernel::ReadRegularFile(folder + "/" + kCacheName, kMaxCacheBytes);
  if (!text || text->compare(0, head.size(), head) != 0) return std::nullopt;
  // The rest is exactly: "file <absolute path>\nindex <n>\nstamp <stamp>\n".
  std::string_view rest = std::string_view(*text).substr(head.size());
  auto takeLine = [&rest](std::string_view key) -> std::optional<std::string> {
    if (rest.substr(0, key.size()) != key) return std::nullopt;
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(rest.substr(key.size(), end - key.size()));
    rest.remove_prefix(end + 1);
    return value;
  };
  std::optional<std::string> file = takeLine("file ");
  std::optional<std::string> index = takeLine("index ");
  std::optional<std::string> stamp = takeLine("stamp ");
  if (!file || !index || !stamp || !rest.empty()) return std::nullopt;
  if (file->empty() || (*file)[0] != '/' || file->size() > kMaxFontPath ||
      file->find('\0') != std::string::npos)
    return std::nullopt;
  if (index->empty() || index->size() > 9 ||
      !std::all_of(index->begin(), index->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (*stamp != Stamp(*file) || *stamp == "missing") return std::nullopt;
  return FontFile{*file, std::atoi(index->c_str())};
}

// The new file is the cache's name with the process's id: two starts at
// once each write their own. It is opened so that nothing at its name (a
// link, a FIFO) can take the bytes or hold the open. A write past the
// file size limit fails with EFBIG (the process ignores SIGXFSZ).
void WriteFontCache(const std::string& folder, const std::string& head, const FontFile& font) {
  if (folder.empty()) return SayNotKept("no cache folder is known (no XDG_CACHE_HOME, HOME or home folder)");
  if (font.path.find('\n') != std::string::npos) return SayNotKept("the font's path holds a line break");
  if (!MakeFolders(folder)) return SayNotKept(folder + ": " + std::strerror(errno));
  const std::string text = head + "file " + font.path + "\nindex " + std::to_string(font.index) + "\nstamp " +
                           Stamp(font.path) + "\n";
  const std::string path = folder + "/" + kCacheName;
  const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return SayNotKept(temporary + ": " + std::strerror(errno));
  int error = WriteAll(fd, text);
  // The descriptor is gone whatever close answers; EINTR says nothing of the bytes.
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return;
  unlink(temporary.c_str());
  SayNotKept(path + ": " + std::strerror(error));
}

}  // namespace gdi
