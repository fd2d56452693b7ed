// DeleteFileW, MoveFileExW and CreateDirectoryW: the entries of a folder
// after each, links taken as themselves and never followed, the errors of a
// missing name, a missing folder and a taken name, and the mode of a new
// folder whatever the umask. Each test works in a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace file_fixtures;

constexpr DWORD kUnset = 0xDEADBEEF;  // a last error no call sets

// Everything under a folder, links as where they lead (never followed),
// files with their bytes, folders with a slash.
std::vector<std::string> Picture(const fs::path& folder) {
  std::vector<std::string> lines;
  // The iterator does not enter linked folders unless told to, which keeps a link to a folder down
  // to one line.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    // Links have to be tested first: is_directory follows them, so a link to a folder would
    // otherwise be drawn as a folder. A file that cannot be read shows as "?" and does not stop
    // the listing.
    if (entry.is_symlink())
      line += " -> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      line += "/";
    else
      line += " = " + ReadBytes(entry.path()).value_or("?");
    lines.push_back(line);
  }
  // The iterator gives entries in no fixed order, so only sorted lines can be compared with a
  // written list.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The folder every case starts from.
void MakeStartingFolder(const TestFolder& folder) {
  // The two files hold different bytes, so after a move the picture tells which of them is under a
  // name.
  WriteDirectly(folder / "file", "file's bytes");
  WriteDirectly(folder / "other", "other's bytes");
  fs::create_directory(folder / "folder");
  WriteDirectly(folder / "folder/inside", "inside");
  fs::create_symlink("file", folder / "link");
  // Nothing here makes an entry called "missing", which leaves this link dangling. The cases also
  // use that name for a file or folder that is not there.
  fs::create_symlink("missing", folder / "dangling");
}

// Must match MakeStartingFolder and stay in sorted order. DeleteFileRemovesTheNameItself also
// takes lines out by position: 0 is the dangling link, 1 the file and 4 the link.
const std::vector<std::string> kStartingPicture = {
    "dangling -> missing", "file = file's bytes", "folder/",           "folder/inside = inside",
    "link -> file",        "other = other's bytes",
};

TEST(FolderEntries, DeleteFileRemovesTheNameItself) {
  struct Case {
    const char* name;
    std::string path;  // in the test's folder
    DWORD error;       // ERROR_SUCCESS: removed
    std::vector<std::string> after;
  };
  std::vector<std::string> noFile = kStartingPicture;
  // Only the file's own line goes. The link to it stays in the picture, as its text does not
  // depend on whether the file exists.
  noFile.erase(noFile.begin() + 1);
  std::vector<std::string> noLink = kStartingPicture;
  noLink.erase(noLink.begin() + 4);
  std::vector<std::string> noDangling = kStartingPicture;
  noDangling.erase(noDangling.begin());
  const Case cases[] = {
      {"a file", "file", ERROR_SUCCESS, noFile},
      {"a link, whose file stays", "link", ERROR_SUCCESS, noLink},
      {"a dangling link", "dangling", ERROR_SUCCESS, noDangling},
      {"a missing name", "missing", ERROR_FILE_NOT_FOUND, kStartingPicture},
      {"a name in a missing folder", "missing/file", ERROR_PATH_NOT_FOUND, kStartingPicture},
      {"a name under a file", "file/file", ERROR_PATH_NOT_FOUND, kStartingPicture},
      {"a folder", "folder", ERROR_ACCESS_DENIED, kStartingPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    MakeStartingFolder(folder);
    // Checks the written list against the real folder before the call, so a mistake in the
    // starting folder is not blamed on DeleteFileW.
    ASSERT_EQ(Picture(folder.path()), kStartingPicture);
    SetLastError(kUnset);
    EXPECT_EQ(DeleteFileW(Wide(folder / c.path).c_str()), c.error == ERROR_SUCCESS);
    // The last error is looked at only after a failure; the test asks nothing of it when the call
    // succeeds.
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Picture(folder.path()), c.after);
  }
  SetLastError(kUnset);
  EXPECT_FALSE(DeleteFileW(NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The last error is not reset here, but the call before left ERROR_INVALID_PARAMETER, so the
  // different value expected next still has to come from this call.
  EXPECT_FALSE(DeleteFileW(u""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FolderEntries, MoveFileExMovesTheNameItself) {
  const DWORD replace = MOVEFILE_REPLACE_EXISTING;
  const DWORD through = MOVEFILE_WRITE_THROUGH;
  struct Case {
    const char* name;
    std::string from, to;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: moved
    std::vector<std::string> after;
  };
  const std::vector<std::string>& same = kStartingPicture;
  // A taken name counts even when it is a dangling link, so without the replace flag that move
  // fails. With the flag, "other" moved onto "link" takes the link's place and "file" keeps its
  // bytes. The last two rows use the names of the first row, which succeeds, so the added flag
  // alone causes the refusal.
  const Case cases[] = {
      {"a file to a new name", "file", "new", 0, ERROR_SUCCESS,
       {"dangling -> missing", "folder/", "folder/inside = inside", "link -> file", "new = file's bytes",
        "other = other's bytes"}},
      {"a file to a new name, written through", "file", "new", through, ERROR_SUCCESS,
       {"dangling -> missing", "folder/", "folder/inside = inside", "link -> file", "new = file's bytes",
        "other = other's bytes"}},
      {"a file into another folder, written through", "file", "folder/new", through, ERROR_SUCCESS,
       {"dangling -> missing", "folder/", "folder/inside = inside", "folder/new = file's bytes", "link -> file",
        "other = other's bytes"}},
      {"a file over another", "file", "other", 0, ERROR_ALREADY_EXISTS, same},
      {"a file over another, written through", "file", "other", through, ERROR_ALREADY_EXISTS, same},
      {"a file over a dangling link", "file", "dangling", 0, ERROR_ALREADY_EXISTS, same},
      {"a file over another, replacing it", "file", "other", replace, ERROR_SUCCESS,
       {"dangling -> missing", "folder/", "folder/inside = inside", "link -> file", "other = file's bytes"}},
      {"a file over another, replacing it, written through", "file", "other", replace | through, ERROR_SUCCESS,
       {"dangling -> missing", "folder/", "folder/inside = inside", "link -> file", "other = file's bytes"}},
      {"a file over a link, replacing the link", "other", "link", replace, ERROR_SUCCESS,
       {"dangling -> missing", "file = file's bytes", "folder/", "folder/inside = inside",
        "link = other's bytes"}},
      {"a link, moved itself", "link", "moved", 0, ERROR_SUCCESS,
       {"dangling -> missing", "file = file's bytes", "folder/", "folder/inside = inside", "moved -> file",
        "other = other's bytes"}},
      {"a link over a file, replacing it", "link", "other", replace, ERROR_SUCCESS,
       {"dangling -> missing", "file = file's bytes", "folder/", "folder/inside = inside", "other -> file"}},
      {"a dangling link", "dangling", "moved", 0, ERROR_SUCCESS,
       {"file = file's bytes", "folder/", "folder/inside = inside", "link -> file", "moved -> missing",
        "other = other's bytes"}},
      {"a folder", "folder", "moved", 0, ERROR_SUCCESS,
       {"dangling -> missing", "file = file's bytes", "link -> file", "moved/", "moved/inside = inside",
        "other = other's bytes"}},
      {"a missing name", "missing", "new", 0, ERROR_FILE_NOT_FOUND, same},
      {"a missing name, replacing", "missing", "new", replace, ERROR_FILE_NOT_FOUND, same},
      {"from a missing folder", "missing/file", "new", 0, ERROR_PATH_NOT_FOUND, same},
      {"into a missing folder", "file", "missing/new", 0, ERROR_PATH_NOT_FOUND, same},
      {"into a missing folder, replacing", "file", "missing/new", replace, ERROR_PATH_NOT_FOUND, same},
      {"a copy allowed", "file", "new", 0x2, ERROR_NOT_SUPPORTED, same},
      {"at the next start", "file", "new", 0x4, ERROR_NOT_SUPPORTED, same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, since a move that succeeds changes the entries the next case
    // starts from.
    TestFolder folder;
    MakeStartingFolder(folder);
    SetLastError(kUnset);
    EXPECT_EQ(MoveFileExW(Wide(folder / c.from).c_str(), Wide(folder / c.to).c_str(), c.flags),
              c.error == ERROR_SUCCESS);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // Compared after failures too: a refused move must leave both names, and the bytes under them,
    // as they were.
    EXPECT_EQ(Picture(folder.path()), c.after);
  }

  TestFolder folder;
  MakeStartingFolder(folder);
  // The refusals keep plain pointers into this string, so it has to outlive them and stay
  // unchanged.
  const std::u16string file = Wide(folder / "file");
  struct Refusal {
    const char* name;
    const char16_t* from;
    const char16_t* to;
    DWORD error;
  };
  const Refusal refusals[] = {
      {"no new name", file.c_str(), nullptr, ERROR_INVALID_PARAMETER},
      {"no old name", nullptr, file.c_str(), ERROR_INVALID_PARAMETER},
      {"an empty new name", file.c_str(), u"", ERROR_PATH_NOT_FOUND},
      {"an empty old name", u"", file.c_str(), ERROR_PATH_NOT_FOUND},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    SetLastError(kUnset);
    // Replacing is allowed here so that the existing target in the cases with a bad old name
    // cannot cause the failure; the null or empty name is left as the reason.
    EXPECT_FALSE(MoveFileExW(r.from, r.to, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), r.error);
  }
  EXPECT_EQ(Picture(folder.path()), kStartingPicture);
}

TEST(FolderEntries, CreateDirectoryMakesAPrivateFolder) {
  struct Case {
    const char* name;
    std::string path;  // in the test's folder
    mode_t mask;
    DWORD error;  // ERROR_SUCCESS: made
  };
  // The folder must come out as 0700 under every umask. A umask of 0777 would take all the bits
  // from a plain mkdir, 0700 becoming 0, so that row passes only if the mode does not depend on
  // the umask.
  const Case cases[] = {
      {"the usual umask", "new", 022, ERROR_SUCCESS},
      {"no umask", "new", 0, ERROR_SUCCESS},
      {"a private umask", "new", 077, ERROR_SUCCESS},
      {"a umask that takes even the owner's bits", "new", 0777, ERROR_SUCCESS},
      {"a folder's name", "folder", 022, ERROR_ALREADY_EXISTS},
      {"a file's name", "file", 022, ERROR_ALREADY_EXISTS},
      {"a dangling link's name", "dangling", 022, ERROR_ALREADY_EXISTS},
      {"in a missing folder", "missing/new", 022, ERROR_PATH_NOT_FOUND},
      {"under a file", "file/new", 022, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    // Has to come before the umask is set: under 0777 the starting files and folder would be made
    // with no permissions, and the picture could not be read as an ordinary user.
    MakeStartingFolder(folder);
    {
      // The inner block keeps the case's umask to the one call being tested, so the checks below
      // run without it.
      ScopedUmask mask(c.mask);
      SetLastError(kUnset);
      EXPECT_EQ(CreateDirectoryW(Wide(folder / c.path).c_str(), NULL), c.error == ERROR_SUCCESS);
      if (c.error != ERROR_SUCCESS) {
        EXPECT_EQ(GetLastError(), c.error);
      }
    }
    std::vector<std::string> after = kStartingPicture;
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(ModeOf(folder / c.path), 0700u);
      after.push_back(c.path + "/");
      // The new line was added at the end, but Picture gives sorted lines: "new/" belongs between
      // "link -> file" and "other = other's bytes".
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(Picture(folder.path()), after);
    // Also covers the case of a missing parent folder: "missing/new" has to fail without making
    // "missing" on the way.
    EXPECT_FALSE(fs::exists(folder / "missing")) << "the link was followed";
  }
  SetLastError(kUnset);
  EXPECT_FALSE(CreateDirectoryW(NULL, NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CreateDirectoryW(u"", NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
