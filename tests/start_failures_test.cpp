// Starts of the real program in a hostile environment: a setting that names
// no usable folder, no HOME, the single-instance folder's name taken by
// something that is not the user's private folder. Each start either shows
// its window or ends with its status, says what went wrong in one line on
// standard error (or nothing when nothing did), and leaves nothing behind.
//
// Every start has its own display server, runtime folder, home, XDG
// folders, documents folder and TMPDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

// What one start is given: its whole environment, which a case may change
// or take from, and a private folder of the case's own for what it plants.
struct Scene {
  std::map<std::string, std::string> environment;
  std::string scratch;
};

struct StartCase {
  const char* name;
  std::function<void(Scene&)> setup;
  std::optional<int> exitCode;            // nullopt: the window shows, and a close ends it with 0
  std::string stderrHas;                  // in the one line on standard error; empty: nothing there
  std::vector<std::string> mustNotExist;  // under the scratch folder, once the program ended
};

// Whether `message` is one line of the program's own ("tarnel: " and its
// newline) that holds `part`.
testing::AssertionResult IsOneLineWith(const std::string& message, const std::string& part) {
  if (message.rfind("tarnel: ", 0) != 0 || message.find('\n') != message.size() - 1)
    return testing::AssertionFailure() << "not one line of the program's: \"" << message << "\"";
  if (message.find(part) == std::string::npos)
    return testing::AssertionFailure() << "\"" << message << "\" does not say \"" << part << "\"";
  return testing::AssertionSuccess();
}

class StartFailures : public EndToEndOnDisplay {
 protected:
  // The fixture's environment with a home, a runtime folder, the other XDG
  // folders, a documents folder and TMPDIR of the start's own.
  Scene MakeScene(const std::string& scratch) const {
    Scene scene{BaseEnvironment(), scratch};
    for (const char* folder : {"home", "runtime", "config", "cache", "state", "data", "documents"})
      std::filesystem::create_directory(scratch + "/" + folder);
    chmod((scratch + "/runtime").c_str(), 0700);
    scene.environment["HOME"] = scratch + "/home";
    scene.environment["XDG_RUNTIME_DIR"] = scratch + "/runtime";
    scene.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + scratch + "/runtime/no-bus";
    scene.environment["XDG_CONFIG_HOME"] = scratch + "/config";
    scene.environment["XDG_CACHE_HOME"] = scratch + "/cache";
    scene.environment["XDG_STATE_HOME"] = scratch + "/state";
    scene.environment["XDG_DATA_HOME"] = scratch + "/data";
    scene.environment["TARNEL_DOCUMENTS"] = scratch + "/documents";
    scene.environment["TMPDIR"] = scratch;
    return scene;
  }

  // Runs one case's start and checks what it gives.
  void Run(const StartCase& c) {
    const std::string scratch = MakePrivateFolder("start");
    ASSERT_FALSE(scratch.empty()) << "cannot make the case's folder";
    struct RemoveFolder {
      std::string path;
      ~RemoveFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    } removeScratch{scratch};
    Scene scene = MakeScene(scratch);
    ASSERT_NO_FATAL_FAILURE(c.setup(scene));

    SpawnOptions options;
    for (const auto& [name, value] : scene.environment) options.environment.push_back(name + "=" + value);
    std::string error;
    std::unique_ptr<ChildProcess> program = ChildProcess::Spawn(kProgram, options, &error);
    ASSERT_TRUE(program) << error;
    if (!c.exitCode) {
      XWindowId window = WaitForWindow(*program);
      ASSERT_NE(window, 0u);
      ASSERT_TRUE(WaitForPicture(window, 1));
      ASSERT_TRUE(CloseWindow(window));
      EXPECT_EQ(program->WaitForExit(kExitTimeout), ExitedWith(0));
    } else {
      EXPECT_EQ(program->WaitForExit(kStartTimeout), ExitedWith(*c.exitCode));
      EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{}) << "it showed a window";
    }
    ASSERT_TRUE(PollUntil([&] { return x_->FindWindowsByClass(kWindowClass).empty(); }, kExitTimeout))
        << "the window outlived the program";

    if (c.stderrHas.empty())
      EXPECT_EQ(program->Stderr(), "");
    else
      EXPECT_TRUE(IsOneLineWith(program->Stderr(), c.stderrHas));
    for (const std::string& name : c.mustNotExist) {
      struct stat info;
      EXPECT_NE(lstat((scratch + "/" + name).c_str(), &info), 0) << name << " was left behind";
    }
  }
};

// Plants a file with some text at `path`.
void PlantFile(const std::string& path) { std::ofstream(path) << "not a folder\n"; }

// A folder made under `base` whose path is `units` characters long.
std::string FolderOfLength(const std::string& base, size_t units) {
  std::string path = base;
  while (path.size() < units) path += "/" + std::string(std::min<size_t>(units - path.size() - 1, 200), 'd');
  std::filesystem::create_directories(path);
  return path;
}

TEST_F(StartFailures, EachHostileStartShowsItsWindowOrEndsAndSaysWhatWentWrongInOneLine) {
  const std::string uid = std::to_string(geteuid());
  const std::string socketFolder = "tarnel-" + uid;
  const std::string defaultFolder = "; Save As starts in the default folder";
  const std::string passedOver = ", not a private folder of this user; the single-instance socket is in ";
  // Without XDG_RUNTIME_DIR the socket's folder is under TMPDIR.
  auto underTmpdir = [](Scene& scene) { scene.environment.erase("XDG_RUNTIME_DIR"); };
  auto linkToElsewhere = [](Scene& scene, const std::string& name) {
    ASSERT_EQ(mkdir((scene.scratch + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((scene.scratch + "/elsewhere").c_str(), (scene.scratch + "/" + name).c_str()), 0);
  };
  const StartCase cases[] = {
      {"TARNEL_DOCUMENTS names a folder that does not exist",
       [](Scene& s) { s.environment["TARNEL_DOCUMENTS"] = s.scratch + "/missing"; },
       std::nullopt,
       "/missing does not exist" + defaultFolder,
       {"missing"}},
      {"TARNEL_DOCUMENTS names a file",
       [](Scene& s) {
         PlantFile(s.scratch + "/round.txt");
         s.environment["TARNEL_DOCUMENTS"] = s.scratch + "/round.txt";
       },
       std::nullopt,
       "/round.txt is not a folder" + defaultFolder,
       {}},
      {"TARNEL_DOCUMENTS is a relative path",
       [](Scene& s) { s.environment["TARNEL_DOCUMENTS"] = "documents"; },
       std::nullopt,
       "TARNEL_DOCUMENTS=documents is not an absolute path" + defaultFolder,
       {}},
      // A saved file's path of MAX_PATH (260) units, its terminator
      // included, leaves at most 257 for its folder.
      {"TARNEL_DOCUMENTS is too long for a saved file's path",
       [](Scene& s) { s.environment["TARNEL_DOCUMENTS"] = FolderOfLength(s.scratch + "/long", 258); },
       std::nullopt,
       " characters a saved file's folder can have" + defaultFolder,
       {}},
      {"HOME unset", [](Scene& s) { s.environment.erase("HOME"); }, std::nullopt, "", {}},
      {"the socket's folder under TMPDIR, free",
       underTmpdir,
       std::nullopt,
       "",
       {socketFolder + "/instance.sock", socketFolder + ".1"}},
      {"a folder of mode 0755 at the socket folder's name",
       [&](Scene& s) {
         underTmpdir(s);
         ASSERT_EQ(mkdir((s.scratch + "/" + socketFolder).c_str(), 0700), 0);
         ASSERT_EQ(chmod((s.scratch + "/" + socketFolder).c_str(), 0755), 0);
       },
       std::nullopt,
       "/" + socketFolder + " is open to other users" + passedOver,
       {socketFolder + "/instance.sock", socketFolder + "/instance.lock", socketFolder + ".1/instance.sock"}},
      {"a link at the socket folder's name",
       [&](Scene& s) {
         underTmpdir(s);
         linkToElsewhere(s, socketFolder);
       },
       std::nullopt,
       "/" + socketFolder + " is a link" + passedOver,
       {"elsewhere/instance.sock", "elsewhere/instance.lock", socketFolder + ".1/instance.sock"}},
      {"a file at the socket folder's name",
       [&](Scene& s) {
         underTmpdir(s);
         PlantFile(s.scratch + "/" + socketFolder);
       },
       std::nullopt,
       "/" + socketFolder + " is not a folder" + passedOver,
       {socketFolder + ".1/instance.sock", socketFolder + ".2"}},
      {"every name of the socket's folder taken",
       [&](Scene& s) {
         underTmpdir(s);
         linkToElsewhere(s, socketFolder);
         for (const char* suffix : {".1", ".2", ".3"}) PlantFile(s.scratch + "/" + socketFolder + suffix);
       },
       std::nullopt,
       "running without the single-instance socket, so another start opens another window",
       {"elsewhere/instance.sock", "elsewhere/instance.lock"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

}  // namespace
