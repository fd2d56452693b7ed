// Paths: the user's folders (home, the XDG base folders and the program's
// own folders in them), the Save dialog's starting folder, and what a path
// names on disk. Paths are UTF-16 in the program and UTF-8 on disk.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kernel {

// The user's home folder: HOME when it is an absolute path, else the home
// folder the password database gives the user; "" when neither is known.
std::string HomeFolder();

// The user's base folders by the XDG base directory rules: the variable's
// value when it is an absolute path (a relative one is ignored, as the
// rules say), else its default under the home folder; "" when neither is
// known.
enum class XdgBase {
  kConfig,  // XDG_CONFIG_HOME, else ~/.config
  kCache,   // XDG_CACHE_HOME, else ~/.cache
  kData,    // XDG_DATA_HOME, else ~/.local/share
  kState,   // XDG_STATE_HOME, else ~/.local/state
};
std::string XdgBaseFolder(XdgBase base);

// The user's configuration folder (the XDG one), where user-dirs.dirs is.
std::string ConfigFolder();
// The program's own folders in the user's XDG cache and state folders:
// $XDG_CACHE_HOME/tarnel, else ~/.cache/tarnel; $XDG_STATE_HOME/tarnel,
// else ~/.local/state/tarnel. "" when the base folder is not known.
std::string CacheFolder();
std::string StateFolder();

// The Save dialog's starting folder: TARNEL_DOCUMENTS when it names a
// folder the dialog can start in (DocumentsSettingProblem), else the XDG
// documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, as
// `xdg-user-dir DOCUMENTS` reports it) when it exists, else the home
// folder, else "/". Read at every call, as the folders on disk are.
std::u16string DocumentsFolder();

// Why TARNEL_DOCUMENTS names no folder the Save dialog can start in, as
// words to follow its value ("does not exist", "is not a folder", "is not
// an absolute path", or too long for a saved file's path of MAX_PATH);
// empty when it does, and when it is unset or empty.
std::string DocumentsSettingProblem();

// At start: one line on `warnings` when TARNEL_DOCUMENTS names no folder
// the Save dialog can start in, saying why and that the default folder is
// used instead; nothing otherwise.
void ReportDocumentsSetting(std::FILE* warnings);

enum class PathKind {
  Missing,
  Folder,
  File,     // a regular file
  Special,  // a device, a pipe, a socket or a loop of links
};

// What the path names, links followed; Missing also for a path that cannot
// be looked at (a part of it is a file, a folder cannot be read). A loop of
// links is a name taken by something no file can be written through.
PathKind QueryPath(std::u16string_view path);

// The UTF-8 form of a path, or nothing when it holds a lone surrogate or a
// zero unit, which no file name on disk can hold.
std::optional<std::string> PathToUtf8(std::u16string_view path);

// The longest name of one folder entry, in bytes of its UTF-8 form.
inline constexpr size_t kMaxNameBytes = 255;

}  // namespace kernel
