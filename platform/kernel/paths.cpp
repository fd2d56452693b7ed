/*
 * Works out the user's folders from environment variables, the password database and
 * user-dirs.dirs, and classifies what a path names on disk. The home folder feeds the base
 * folders, which in turn lead to the program's own folders and to user-dirs.dirs. The Save
 * dialog's folder is chosen from TARNEL_DOCUMENTS once it passes its checks, and otherwise from
 * those sources. Nothing is cached, so each call sees the current environment and disk. Folders
 * stay UTF-8 strings until DocumentsFolder converts its result to UTF-16.
 */
#include "kernel/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/regular_file.h"

namespace kernel {

namespace {

// An unset variable and an empty one look the same to callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// The home folder of the user the process runs as, from the password
// database; "" when it has none.
std::string PasswordDatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no suggestion, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 4096);
  struct passwd entry = {};
  struct passwd* found = nullptr;
  int error = 0;
  // ERANGE means the entry did not fit. From 4096 bytes the buffer doubles up to eight times, and
  // 1 MiB is the last size tried.
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t{1} << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || !found || !IsAbsolute(found->pw_dir)) return {};
  // pw_dir points into the local buffer, so the returned string has to be a copy.
  return found->pw_dir;
}

// The largest user-dirs.dirs read: a few lines, in practice.
constexpr size_t kMaxUserDirsBytes = 64 * 1024;

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path in
// double quotes; anything else is not a folder the file can name.
std::string XdgDocumentsFolder(const std::string& home) {
  const std::string config = ConfigFolder();
  if (config.empty()) return {};
  std::istringstream in(ReadRegularFile(config + "/user-dirs.dirs", kMaxUserDirsBytes).value_or(""));
  std::string found;
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // The key must start the line, so a commented-out or indented setting is passed over.
    if (line.rfind(key, 0) != 0) continue;
    size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(key.size(), end - key.size());
    // The character after $HOME is checked so that "$HOMEWORK/x" does not match. With home
    // "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  // A later usable line replaces an earlier one, as it would when a shell reads the file.
  return found;
}

// The longest folder the Save dialog can start in: one of MAX_PATH units,
// the record's size in this program, still holding a slash, a name of one
// character and the terminator.
constexpr size_t kMaxDocumentsUnits = MAX_PATH - 3;

// The size check keeps the root: "/a//" becomes "/a", but "//" becomes "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return IsAbsolute(home) ? home : PasswordDatabaseHome();
}

std::string XdgBaseFolder(XdgBase base) {
  struct Rule {
    const char* variable;
    const char* underHome;
  };
  static constexpr Rule kRules[] = {
      {"XDG_CONFIG_HOME", "/.config"},
      {"XDG_CACHE_HOME", "/.cache"},
      {"XDG_DATA_HOME", "/.local/share"},
      {"XDG_STATE_HOME", "/.local/state"},
  };
  // The enum value is the row number, so kRules must keep the order of XdgBase.
  const Rule& rule = kRules[static_cast<size_t>(base)];
  const char* value = std::getenv(rule.variable);
  if (IsAbsolute(value)) return value;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + rule.underHome;
}

std::string ConfigFolder() { return XdgBaseFolder(XdgBase::kConfig); }

std::string CacheFolder() {
  std::string base = XdgBaseFolder(XdgBase::kCache);
  // An unknown base stays empty; appending to it would name "/tarnel" at the root.
  return base.empty() ? base : base + "/tarnel";
}

std::string StateFolder() {
  std::string base = XdgBaseFolder(XdgBase::kState);
  return base.empty() ? base : base + "/tarnel";
}

std::string DocumentsSettingProblem() {
  const std::string setting = Environment("TARNEL_DOCUMENTS");
  if (setting.empty()) return {};
  if (setting[0] != '/') return "is not an absolute path";
  bool malformed = false;
  // The length is counted in UTF-16 units without trailing slashes, the form DocumentsFolder
  // returns. If MAX_PATH is 260, a folder of 257 units passes and one of 258 does not.
  const std::u16string units = ConvertFromUtf8(WithoutTrailingSlashes(setting), &malformed);
  if (malformed) return "is not UTF-8";
  if (units.size() > kMaxDocumentsUnits)
    return "is longer than the " + std::to_string(kMaxDocumentsUnits) +
           " characters a saved file's folder can have";
  struct stat info;
  if (stat(setting.c_str(), &info) != 0)
    return errno == ENOENT ? "does not exist" : std::string("cannot be looked at: ") + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  return {};
}

void ReportDocumentsSetting(std::FILE* warnings) {
  const std::string problem = DocumentsSettingProblem();
  if (problem.empty() || !warnings) return;
  // One line whatever the value holds.
  std::string value = Environment("TARNEL_DOCUMENTS");
  // A newline in the value would split the warning, so control bytes become '?'. The cast keeps
  // UTF-8 bytes from 0x80 up out of the test where char is signed.
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  std::fprintf(warnings, "tarnel: TARNEL_DOCUMENTS=%s %s; Save As starts in the default folder\n",
               value.c_str(), problem.c_str());
}

std::u16string DocumentsFolder() {
  // A setting with a problem counts as unset. An unset one reports no problem but reads as "", so
  // both reach the defaults below.
  std::string chosen = DocumentsSettingProblem().empty() ? Environment("TARNEL_DOCUMENTS") : "";
  if (chosen.empty()) {
    std::string home = HomeFolder();
    std::string documents = XdgDocumentsFolder(home);
    // IsFolder is false for "", which covers a user-dirs.dirs without a usable entry. The home
    // folder is taken without this check.
    if (IsFolder(documents))
      chosen = documents;
    else if (!home.empty())
      chosen = home;
    else
      chosen = "/";
  }
  return ConvertFromUtf8(WithoutTrailingSlashes(chosen));
}

std::optional<std::string> PathToUtf8(std::u16string_view path) {
  // A zero unit would end the name early at c_str(), so another file would be meant.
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
  // A loop of links counts as Special, so callers do not take the name for a free one.
  if (stat(utf8->c_str(), &info) != 0) return errno == ELOOP ? PathKind::Special : PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Special;
}

}  // namespace kernel
