// Hostile starts of the real program: a file size limit, a FIFO where a
// file is read, no usable font, a setting that names no usable folder, no
// HOME, the single-instance folder's name taken by something that is not
// the user's private folder. Each ends either with its window shown or,
// before any window, with a status, says what went wrong in one line on
// standard error (or nothing when nothing did), never dies of a signal,
// hangs or shows a blank window in silence, and never leaves a file behind.
//
// Every row starts the built binary on an Xvfb of the test's own, with
// private folders of its own (home, runtime, cache, configuration, state,
// data, documents, TMPDIR) under one root that its setup may spoil.
#include <gtest/gtest.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_stamp.h"
#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// What a row's setup prepares before the start: files under `root`, the
// environment, and how the program is launched.
struct StartSetup {
  std::string root;                                // the row's private folders are under it
  std::map<std::string, std::string> environment;  // the whole environment, which a row may change
  // A command the program is started through, given the program's path
  // as its last argument; empty: the program is started itself.
  std::vector<std::string> launcher;
  // Starts the program in this setup until its first frame is shown and it
  // ends, as a start before the row's would (filling the font cache);
  // false when it did not end with status 0.
  std::function<bool()> startOnce;

  std::string Path(const std::string& relative) const { return root + "/" + relative; }
};

struct StartCase {
  const char* name;
  std::function<void(StartSetup&)> setup;
  std::optional<int> exitStatus;          // the status before any window; nullopt: the window shows
  std::string stderrLine;                 // what stderr's one line holds; empty: stderr stays empty
  std::vector<std::string> mustNotExist;  // glob patterns under the root
};

// The font package the Debian package depends on, as cmake/package.cmake
// declares it: the one the program's lines must name.
std::string FontPackage() {
  const char* source = std::getenv("TARNEL_SOURCE_DIR");
  if (!source) return {};
  std::ifstream in(std::string(source) + "/cmake/package.cmake");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::smatch found;
  const std::regex dependsLine("CPACK_DEBIAN_PACKAGE_DEPENDS \"([^\"]*)\"");
  if (!std::regex_search(all, found, dependsLine)) return {};
  const std::string depends = found[1];
  const std::regex font("fonts-[a-z0-9.+-]+");
  if (!std::regex_search(depends, found, font)) return {};
  return found[0];
}

// The paths under `root` that `pattern` matches.
std::vector<std::string> Matching(const std::string& root, const std::string& pattern) {
  std::vector<std::string> paths;
  glob_t matches = {};
  if (glob((root + "/" + pattern).c_str(), 0, nullptr, &matches) == 0)
    for (size_t i = 0; i < matches.gl_pathc; ++i) paths.emplace_back(matches.gl_pathv[i]);
  globfree(&matches);
  return paths;
}

// A fontconfig configuration that knows only `fontFolders`, with its cache
// in the row's cache folder; FONTCONFIG_FILE names it.
void UseFontconfigWith(StartSetup& s, const std::vector<std::string>& fontFolders) {
  const std::string file = s.Path("config/fonts-for-the-test.conf");
  std::ofstream out(file);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const std::string& folder : fontFolders) out << "  <dir>" << folder << "</dir>\n";
  out << "  <cachedir>" << s.Path("cache/fontconfig") << "</cachedir>\n</fontconfig>\n";
  s.environment["FONTCONFIG_FILE"] = file;
}

// The font cache's lines that start with `key`, replaced by `key` and `value`.
void ReplaceCacheLine(const std::string& cache, const std::string& key, const std::string& value) {
  std::ifstream in(cache);
  std::string text;
  for (std::string line; std::getline(in, line);)
    text += (line.rfind(key, 0) == 0 ? key + value : line) + "\n";
  in.close();
  std::ofstream(cache, std::ios::trunc) << text;
}

// Plants a file with some text at `path`.
void PlantFile(const std::string& path) { std::ofstream(path) << "not a folder\n"; }

// A folder made under `base` whose path is `units` characters long.
std::string FolderOfLength(const std::string& base, size_t units) {
  std::string path = base;
  while (path.size() < units) path += "/" + std::string(std::min<size_t>(units - path.size() - 1, 200), 'd');
  std::filesystem::create_directories(path);
  return path;
}

class StartFailures : public EndToEndOnDisplay {
 protected:
  // A fresh root with the row's private folders, and the environment that
  // points the program at them.
  StartSetup FreshSetup() {
    StartSetup s;
    s.root = MakePrivateFolder("start");
    for (const char* folder : {"home", "runtime", "cache", "config", "state", "data", "documents"})
      fs::create_directories(s.Path(folder));
    fs::permissions(s.Path("runtime"), fs::perms::owner_all);
    s.environment = BaseEnvironment();
    const std::map<std::string, std::string> own = {
        {"HOME", s.Path("home")},
        {"XDG_RUNTIME_DIR", s.Path("runtime")},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + s.Path("runtime/no-bus")},
        {"XDG_CACHE_HOME", s.Path("cache")},
        {"XDG_CONFIG_HOME", s.Path("config")},
        {"XDG_STATE_HOME", s.Path("state")},
        {"XDG_DATA_HOME", s.Path("data")},
        {"TARNEL_DOCUMENTS", s.Path("documents")},
        {"TMPDIR", s.root}};
    for (const auto& [name, value] : own) s.environment[name] = value;
    return s;
  }

  std::unique_ptr<ChildProcess> StartWith(const StartSetup& s,
                                          const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> environment = s.environment;
    for (const auto& [name, value] : more) environment[name] = value;
    SpawnOptions options;
    for (const auto& [name, value] : environment) options.environment.push_back(name + "=" + value);
    std::string path = kProgram;
    if (!s.launcher.empty()) {
      path = s.launcher.front();
      options.arguments.assign(s.launcher.begin() + 1, s.launcher.end());
      options.arguments.push_back(kProgram);
    }
    std::string error;
    std::unique_ptr<ChildProcess> program = ChildProcess::Spawn(path, options, &error);
    EXPECT_TRUE(program) << error;
    return program;
  }

  // The program ends with `exitStatus` and shows no window meanwhile.
  void ExpectEndsBeforeAnyWindow(ChildProcess& program, int exitStatus) {
    bool windowShown = false;
    PollUntil(
        [&] {
          windowShown = !x_->FindWindowsByClass(kWindowClass).empty();
          return windowShown || !program.Running();
        },
        kStartTimeout);
    EXPECT_FALSE(windowShown) << "a window came up";
    std::optional<ExitStatus> status = program.WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, ExitedWith(exitStatus)) << Describe(*status);
  }

  // The program's window shows its first picture, and the program ends
  // with 0 once it is closed.
  void ExpectWindowShows(ChildProcess& program) {
    XWindowId window = WaitForWindow(program);
    if (!window) {
      std::optional<ExitStatus> status = program.WaitForExit(std::chrono::milliseconds(0));
      FAIL() << "no window; the program " << (status ? "ended with " + Describe(*status) : "still runs");
    }
    ASSERT_TRUE(WaitForPicture(window, 1));
    ASSERT_TRUE(CloseWindow(window));
    std::optional<ExitStatus> status = program.WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the program did not end after its window was closed";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  }

  void Run(const StartCase& c) {
    StartSetup s = FreshSetup();
    ASSERT_FALSE(s.root.empty());
    struct RemovedAtTheEnd {
      std::string root;
      ~RemovedAtTheEnd() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
      }
    } removed{s.root};
    s.startOnce = [this, &s] {
      std::unique_ptr<ChildProcess> once = StartWith(s, {{"TARNEL_QUIT_AFTER_FRAMES", "1"}});
      return once && once->WaitForExit(kStartTimeout) == ExitedWith(0);
    };
    ASSERT_NO_FATAL_FAILURE(c.setup(s));
    std::unique_ptr<ChildProcess> program = StartWith(s);
    ASSERT_TRUE(program);
    // The end is looked at whatever the start did: a start that died or
    // hung may also have left files behind.
    if (c.exitStatus)
      ExpectEndsBeforeAnyWindow(*program, *c.exitStatus);
    else
      ExpectWindowShows(*program);
    const std::string& stderrText = program->Stderr();
    if (!c.stderrLine.empty()) {
      EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
      EXPECT_EQ(stderrText.rfind("tarnel: ", 0), 0u) << stderrText;
      EXPECT_NE(stderrText.find(c.stderrLine), std::string::npos) << stderrText;
    } else {
      EXPECT_EQ(stderrText, "");
    }
    for (const std::string& pattern : c.mustNotExist)
      for (const std::string& left : Matching(s.root, pattern)) ADD_FAILURE() << left << " is left behind";
  }
};

constexpr const char* kNewCacheFiles = "cache/tarnel/*.new";
constexpr const char* kFontCache = "cache/tarnel/font-cache";
// Debian's fontconfig depends on these Latin fonts, which have no Japanese.
constexpr const char* kLatinFonts = "/usr/share/fonts/truetype/dejavu";

TEST_F(StartFailures, EachEndsWithItsWindowOrItsLineAndLeavesNothingBehind) {
  const std::string package = FontPackage();
  ASSERT_FALSE(package.empty()) << "cmake/package.cmake names no font package";
  const std::string noFont = "no font was found: install the " + package + " package";
  const std::string noJapanese = "no font has Japanese characters: install the " + package + " package";
  const std::string uid = std::to_string(geteuid());
  const std::string socketFolder = "tarnel-" + uid;
  const std::string defaultFolder = "; Save As starts in the default folder";
  const std::string passedOver = ", not a private folder of this user; the single-instance socket is in ";
  // Without XDG_RUNTIME_DIR the socket's folder is under TMPDIR.
  auto underTmpdir = [](StartSetup& scene) { scene.environment.erase("XDG_RUNTIME_DIR"); };
  auto linkToElsewhere = [](StartSetup& scene, const std::string& name) {
    ASSERT_EQ(mkdir((scene.root + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((scene.root + "/elsewhere").c_str(), (scene.root + "/" + name).c_str()), 0);
  };
  const StartCase cases[] = {
      {"a file size limit below the font cache's size, no cache yet",
       [](StartSetup& s) {
         // 1 block (512 bytes, or 1024 in bash): less than any cache's head.
         s.launcher = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\""};
       },
       std::nullopt,
       "the font cache cannot be written",
       {kNewCacheFiles, kFontCache}},
      {"a FIFO at the font cache's path",
       [](StartSetup& s) {
         fs::create_directories(s.Path("cache/tarnel"));
         ASSERT_EQ(mkfifo(s.Path(kFontCache).c_str(), 0600), 0) << std::strerror(errno);
       },
       std::nullopt,
       "",
       {kNewCacheFiles}},
      {"a font cache naming a FIFO as the font file",
       [](StartSetup& s) {
         ASSERT_TRUE(s.startOnce()) << "the first start fills the cache";
         const std::string fifo = s.Path("home/font.ttf");
         ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
         ReplaceCacheLine(s.Path(kFontCache), "file ", fifo);
         ReplaceCacheLine(s.Path(kFontCache), "stamp ", testing_support::StampOf(fifo));
       },
       std::nullopt,
       "",
       {kNewCacheFiles}},
      {"no font at all",
       [](StartSetup& s) { UseFontconfigWith(s, {}); },
       1,
       noFont,
       {kNewCacheFiles, kFontCache}},
      {"only fonts without Japanese",
       [](StartSetup& s) {
         ASSERT_TRUE(fs::is_directory(kLatinFonts)) << kLatinFonts << " is needed (fonts-dejavu-core)";
         UseFontconfigWith(s, {kLatinFonts});
       },
       std::nullopt,
       noJapanese,
       {kNewCacheFiles}},
      {"TARNEL_DOCUMENTS names a folder that does not exist",
       [](StartSetup& s) { s.environment["TARNEL_DOCUMENTS"] = s.root + "/missing"; },
       std::nullopt,
       "/missing does not exist" + defaultFolder,
       {"missing"}},
      {"TARNEL_DOCUMENTS names a file",
       [](StartSetup& s) {
         PlantFile(s.root + "/round.txt");
         s.environment["TARNEL_DOCUMENTS"] = s.root + "/round.txt";
       },
       std::nullopt,
       "/round.txt is not a folder" + defaultFolder,
       {}},
      {"TARNEL_DOCUMENTS is a relative path",
       [](StartSetup& s) { s.environment["TARNEL_DOCUMENTS"] = "documents"; },
       std::nullopt,
       "TARNEL_DOCUMENTS=documents is not an absolute path" + defaultFolder,
       {}},
      // A saved file's path of MAX_PATH (260) units, its terminator
      // included, leaves at most 257 for its folder.
      {"TARNEL_DOCUMENTS is too long for a saved file's path",
       [](StartSetup& s) { s.environment["TARNEL_DOCUMENTS"] = FolderOfLength(s.root + "/long", 258); },
       std::nullopt,
       " characters a saved file's folder can have" + defaultFolder,
       {}},
      {"HOME unset", [](StartSetup& s) { s.environment.erase("HOME"); }, std::nullopt, "", {}},
      {"the socket's folder under TMPDIR, free",
       underTmpdir,
       std::nullopt,
       "",
       {socketFolder + "/instance.sock", socketFolder + ".1"}},
      {"a folder of mode 0755 at the socket folder's name",
       [&](StartSetup& s) {
         underTmpdir(s);
         ASSERT_EQ(mkdir((s.root + "/" + socketFolder).c_str(), 0700), 0);
         ASSERT_EQ(chmod((s.root + "/" + socketFolder).c_str(), 0755), 0);
       },
       std::nullopt,
       "/" + socketFolder + " is open to other users" + passedOver,
       {socketFolder + "/instance.sock", socketFolder + "/instance.lock", socketFolder + ".1/instance.sock"}},
      {"a link at the socket folder's name",
       [&](StartSetup& s) {
         underTmpdir(s);
         linkToElsewhere(s, socketFolder);
       },
       std::nullopt,
       "/" + socketFolder + " is a link" + passedOver,
       {"elsewhere/instance.sock", "elsewhere/instance.lock", socketFolder + ".1/instance.sock"}},
      {"a file at the socket folder's name",
       [&](StartSetup& s) {
         underTmpdir(s);
         PlantFile(s.root + "/" + socketFolder);
       },
       std::nullopt,
       "/" + socketFolder + " is not a folder" + passedOver,
       {socketFolder + ".1/instance.sock", socketFolder + ".2"}},
      {"every name of the socket's folder taken",
       [&](StartSetup& s) {
         underTmpdir(s);
         linkToElsewhere(s, socketFolder);
         for (const char* suffix : {".1", ".2", ".3"}) PlantFile(s.root + "/" + socketFolder + suffix);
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
