// The Save dialog that GetSaveFileNameW runs, and its choice of a path,
// apart from the dialog, so that it can be tested on its own.
#pragma once

#include <commdlg.h>

#include <string>
#include <string_view>

namespace user {
struct Window;
}  // namespace user

namespace shell {

// Runs the Save dialog over `owner` (a top-level window, or null) for a
// record already checked: true with the chosen path in lpstrFile
// (nFileOffset and nFileExtension set), false when the user cancelled or
// the dialog could not be made.
bool RunSaveDialog(OPENFILENAMEW* record, user::Window* owner);

enum class SaveNameVerdict {
  Ok,
  Empty,        // nothing typed
  Folder,       // the name is a folder's (or ends with a slash)
  NotAFile,     // the name is a device's, a pipe's or a socket's
  NameTooLong,  // longer than a folder entry can be
  Unusable,     // a character no file name on disk can hold
};

struct SavePath {
  std::u16string path;         // the full path
  size_t nameOffset = 0;       // where its file name begins
  size_t extensionOffset = 0;  // where its extension begins, after the dot; 0 without one
};

// The path a typed name stands for: an absolute path as it is, anything
// else inside `folder`; a file name without an extension gets
// `defaultExtension` (with or without its leading dot). `out` is set for
// Ok, and for NotAFile to name what is in the way.
SaveNameVerdict ResolveSaveName(std::u16string_view typed, std::u16string_view folder,
                                std::u16string_view defaultExtension, SavePath* out);

}  // namespace shell
