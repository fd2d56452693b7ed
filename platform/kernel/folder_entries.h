// Names in folders: a file removed, a name moved to another, a folder made
// private to the user, and every missing folder of a path made so. Each
// answers the platform's error, with a missing file told apart from a
// missing folder, which errno alone does not tell. Paths are UTF-8,
// relative to the current folder.
#pragma once

#include <windows.h>

#include <string>

namespace kernel {

// The error of a name that is not there: ERROR_FILE_NOT_FOUND when its
// folder is there, ERROR_PATH_NOT_FOUND when the folder is missing too (or
// a part of the path is not a folder).
DWORD MissingNameError(const std::string& path);

// Removes the name of a file; a symbolic link goes itself, never the file
// it leads to. A folder is refused (ERROR_ACCESS_DENIED).
DWORD RemoveFile(const std::string& path);

enum class ExistingName {
  kKeep,     // an existing `to` fails the move with ERROR_ALREADY_EXISTS
  kReplace,  // an existing `to` is replaced in the one rename
};

// Gives the file (or folder) at `from` the name `to` in one rename; a
// symbolic link is moved itself. With `flushFolders` the folders of both
// names are flushed before the answer, so that the move lasts through a
// power cut; a flush that fails is reported, though the move was made.
DWORD MoveName(const std::string& from, const std::string& to, ExistingName existing, bool flushFolders);

// Makes the folder `path`, of mode 0700 whatever the umask: a folder the
// program makes is the user's alone. ERROR_ALREADY_EXISTS when the name is
// taken, by anything (a dangling link too); ERROR_PATH_NOT_FOUND when its
// folder is missing.
DWORD MakeFolder(const std::string& path);

// Makes every missing folder of `path`, the last part included, each of
// mode 0700 as MakeFolder makes it; parts that are there stay as they are
// and may be links to folders. ERROR_PATH_NOT_FOUND when a part is there
// but is no folder.
DWORD MakeFolders(const std::string& path);

}  // namespace kernel
