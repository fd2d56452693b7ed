// SHGetSpecialFolderPath: CSIDL_APPDATA is the program's state folder, from
// XDG_STATE_HOME when it is an absolute path, else under HOME; made, each
// missing part private to the user, only when asked. Each case has a home
// and a state folder of its own.
#include <aygshell.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kernel/codepage.h"
#include "tests/support/file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace file_fixtures;

constexpr DWORD kUnset = 0xDEADBEEF;  // a last error no call sets

// A variable set (or, for nothing, unset) for the scope, put back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Answer {
  BOOL ok = FALSE;
  DWORD error = kUnset;
  std::string path;
};

Answer AskForAppData(BOOL create) {
  WCHAR path[MAX_PATH];
  path[0] = u'x';
  Answer answer;
  SetLastError(kUnset);
  answer.ok = SHGetSpecialFolderPath(NULL, path, CSIDL_APPDATA, create);
  answer.error = GetLastError();
  answer.path = kernel::ConvertToUtf8(path);
  return answer;
}

TEST(AppDataFolder, AppDataIsTheStateFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> state;  // XDG_STATE_HOME, relative to the case's folder when not absolute
    std::string expected;              // relative to the case's folder
  };
  const Case cases[] = {
      {"XDG_STATE_HOME set", "/xdg-state", "xdg-state/tarnel"},
      {"XDG_STATE_HOME relative, which the rules ignore", "relative-state", "home/.local/state/tarnel"},
      {"XDG_STATE_HOME empty", "", "home/.local/state/tarnel"},
      {"XDG_STATE_HOME unset", std::nullopt, "home/.local/state/tarnel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    fs::create_directory(folder / "home");
    fs::create_directory(folder / "xdg-state");
    std::optional<std::string> state = c.state;
    if (state && !state->empty() && state->front() == '/') state = folder.path().string() + *state;
    ScopedVariable home("HOME", folder / "home");
    ScopedVariable stateHome("XDG_STATE_HOME", state);
    const std::string expected = folder / c.expected;

    const Answer asked = AskForAppData(FALSE);
    EXPECT_TRUE(asked.ok);
    EXPECT_EQ(asked.path, expected);
    EXPECT_FALSE(fs::exists(expected)) << "made without being asked";

    const Answer made = AskForAppData(TRUE);
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(made.path, expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_FALSE(fs::exists(folder / "relative-state"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative-state")) << "a relative folder was made";

    const Answer again = AskForAppData(TRUE);
    EXPECT_TRUE(again.ok) << "a folder that is there already";
    EXPECT_EQ(again.path, expected);
  }
}

// Each part that is missing is made private to the user whatever the
// umask; a part that is there keeps its mode.
TEST(AppDataFolder, CreateMakesEachMissingPartPrivate) {
  const mode_t masks[] = {022, 0777};
  for (const mode_t mask : masks) {
    SCOPED_TRACE(mask);
    TestFolder folder;
    fs::create_directory(folder / "home");
    ASSERT_EQ(chmod((folder / "home").c_str(), 0755), 0);
    ScopedVariable home("HOME", folder / "home");
    ScopedVariable stateHome("XDG_STATE_HOME", std::nullopt);
    Answer made;
    {
      ScopedUmask scoped(mask);
      made = AskForAppData(TRUE);
    }
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(made.path, folder / "home/.local/state/tarnel");
    for (const char* part : {"home/.local", "home/.local/state", "home/.local/state/tarnel"}) {
      SCOPED_TRACE(part);
      EXPECT_EQ(ModeOf(folder / part), 0700u);
    }
    EXPECT_EQ(ModeOf(folder / "home"), 0755u) << "a part that was there";
  }
}

TEST(AppDataFolder, FailsWhenTheFolderCannotBeMadeOrTold) {
  TestFolder folder;
  fs::create_directory(folder / "home");
  WriteDirectly(folder / "home/.local", "a file where a folder should be");
  ScopedVariable home("HOME", folder / "home");
  {
    ScopedVariable stateHome("XDG_STATE_HOME", std::nullopt);
    const Answer made = AskForAppData(TRUE);
    EXPECT_FALSE(made.ok);
    EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(made.path, "");
  }
  {
    // A state folder of more units than the path's buffer holds is not made.
    const std::string longName = folder / std::string(255, 'x');
    ScopedVariable stateHome("XDG_STATE_HOME", longName);
    const Answer made = AskForAppData(TRUE);
    EXPECT_FALSE(made.ok);
    EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(fs::exists(longName));
  }
  {
    ScopedVariable stateHome("XDG_STATE_HOME", folder / "state");
    WCHAR path[MAX_PATH];
    SetLastError(kUnset);
    EXPECT_FALSE(SHGetSpecialFolderPath(NULL, path, 0x0005, TRUE)) << "another special folder";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    SetLastError(kUnset);
    EXPECT_FALSE(SHGetSpecialFolderPath(NULL, NULL, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(fs::exists(folder / "state"));
  }
}

}  // namespace
