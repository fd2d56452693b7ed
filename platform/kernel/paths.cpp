#include "kernel/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/codepage.h"

namespace kernel {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path in
// double quotes; anything else is not a folder the file can name.
std::string XdgDocumentsFolder(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  std::string found;
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  return found;
}

}  // namespace

std::u16string DocumentsFolder() {
  std::string chosen = Environment("TARNEL_DOCUMENTS");
  if (chosen.empty()) {
    std::string home = Environment("HOME");
    std::string documents = XdgDocumentsFolder(home);
    if (IsFolder(documents))
      chosen = documents;
    else if (!home.empty())
      chosen = home;
    else
      chosen = "/";
  }
  while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  return ConvertFromUtf8(chosen);
}

std::optional<std::string> PathToUtf8(std::u16string_view path) {
  if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  bool lone = false;
  std::string utf8 = ConvertToUtf8(path, &lone);
  if (lone) return std::nullopt;
  return utf8;
}

PathKind QueryPath(std::u16string_view path) {
  std::optional<std::string> utf8 = PathToUtf8(path);
  struct stat info;
  if (!utf8 || utf8->empty()) return PathKind::Missing;
  if (stat(utf8->c_str(), &info) != 0) return errno == ELOOP ? PathKind::Special : PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Special;
}

}  // namespace kernel
