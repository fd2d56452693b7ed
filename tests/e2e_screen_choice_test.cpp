// Which screen the real program chooses: its own Wayland screen under
// Weston (which offers no server-side decorations) when there is no X
// display, the SDL screen on X11 when there is one, the Wayland screen
// again under sway (which decorates) beside an X display, and TARNEL_HOST
// over all of them. Whatever is chosen, the running program maps no GL
// library; a program without its Wayland module goes to X11 without a
// word, or says in one line why it cannot show.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_fixture.h"
#include "tests/support/weston_server.h"

namespace {

using namespace e2e;
using testing_support::FindInPath;
using testing_support::WestonServer;

// Weston's kiosk output: a 720 x 1440 panel, where the device screen goes
// at scale 3 from (0, 240).
constexpr WestonServer::Output kPanel{360, 720, 2};
constexpr int kPanelScale = 3, kPanelTop = 240;

enum class Shown { Wayland, X11 };

// The lines of standard error that are the program's own (WAYLAND_DEBUG
// writes the rest).
std::string OwnLines(const std::string& log) {
  std::string own;
  for (size_t at = log.find("tarnel: "); at != std::string::npos; at = log.find("tarnel: ", at + 1))
    if (at == 0 || log[at - 1] == '\n') own += log.substr(at, log.find('\n', at) - at + 1);
  return own;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The files of GL that the process `pid` has mapped: EGL, GL, GLX, GLES,
// Mesa's glapi and DRI drivers, and libgbm unless SDL 2 is mapped too
// (Debian's SDL 2 links it for its KMS driver, which it never starts
// here).
std::vector<std::string> GlMappings(pid_t pid) {
  const char* forbidden[] = {"/libEGL",   "/libGL.", "/libGLX", "/libGLdispatch", "/libGLES", "/libOpenGL",
                             "/libglapi", "_dri.so", "/dri/",   "/libgallium",    "/libgbm"};
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> paths;
  bool sdl = false;
  std::string line;
  while (std::getline(maps, line)) {
    size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    paths.push_back(line.substr(slash));
    sdl = sdl || paths.back().find("/libSDL2-2.0.so") != std::string::npos;
  }
  std::vector<std::string> found;
  for (const std::string& path : paths)
    for (const char* part : forbidden) {
      if (path.find(part) == std::string::npos) continue;
      const bool withSdl = sdl && std::string(part) == "/libgbm";
      if (!withSdl && std::find(found.begin(), found.end(), path) == found.end()) found.push_back(path);
    }
  return found;
}

class ScreenChoice : public EndToEndUnderCompositor {
 protected:
  void TearDown() override {
    weston_.reset();
    EndToEndUnderCompositor::TearDown();
  }

  void StartWeston() {
    std::string error;
    weston_ = WestonServer::Start(xvfb_->display(), compositorDir_, kPanel, &error);
    if (!weston_ && error.find("not installed") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_TRUE(weston_) << error;
    output_ = WaitForOnlyWindowOfClass(*x_, WestonServer::kOutputWindowClass);
    ASSERT_NE(output_, 0u) << "Weston's output window did not come up";
  }

  // Whether Weston's output shows the grid with the cursor cell at the
  // panel's fit.
  bool WestonShowsTheGrid() {
    std::optional<Image> image = x_->Capture(output_);
    if (!image || image->width != kPanel.width * kPanel.scale) return false;
    Point centre = CentreOf(kCursorInterior);
    return image->At(centre.x * kPanelScale, kPanelTop + centre.y * kPanelScale) == kHighlight;
  }

  // The program's X11 window, mapped, and showing the cursor cell.
  bool X11ShowsTheGrid() {
    for (XWindowId window : x_->FindWindowsByClass(kWindowClass)) {
      std::optional<WindowGeometry> geometry = x_->Geometry(window);
      std::optional<Image> image = x_->Capture(window);
      Point centre = CentreOf(kCursorInterior);
      if (geometry && geometry->viewable && image && image->width > centre.x && image->height > centre.y &&
          image->At(centre.x, centre.y) == kHighlight)
        return true;
    }
    return false;
  }

  // Runs the program with `environment` (over the base one) until the grid
  // shows on the screen that `shown` names, then checks that it shows on
  // no other, that it maps no GL library, that it loaded the Wayland
  // module only if `looked` (to look at the Wayland display, or to show
  // on it), and that it ends at SIGTERM with status 0 and no line of its
  // own. Wrap in ASSERT_NO_FATAL_FAILURE.
  void ExpectShownOn(Shown shown, bool looked, const std::map<std::string, std::string>& environment,
                     const std::string& binary = kProgram) {
    std::unique_ptr<ChildProcess> program = StartBinary(binary, environment);
    ASSERT_TRUE(program);
    auto onWayland = [&] {
      if (shownOnWayland_) return shownOnWayland_();
      return weston_ ? WestonShowsTheGrid()
                     : program->Stderr().find(".get_toplevel(") != std::string::npos &&
                           program->Stderr().find(".attach(wl_buffer@") != std::string::npos;
    };
    bool came = PollUntil(
        [&] { return (shown == Shown::Wayland ? onWayland() : X11ShowsTheGrid()) || !program->Running(); },
        kStartTimeout);
    ASSERT_TRUE(came && program->Running())
        << "the grid did not show on " << (shown == Shown::Wayland ? "Wayland" : "X11") << "; the program "
        << (program->Running() ? "runs" : "ended") << "; its lines: " << OwnLines(program->Stderr());
    // The other screen was never made; the Wayland one opened on the
    // connection the choice made (WAYLAND_DEBUG logs each connection's
    // first request).
    if (shown == Shown::Wayland) {
      EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{}) << "an X11 window came too";
      if (environment.contains("WAYLAND_DEBUG")) {
        EXPECT_EQ(Count(program->Stderr(), "-> wl_display@1.get_registry("), 1) << "not one connection";
      }
    } else {
      EXPECT_EQ(program->Stderr().find(".get_toplevel("), std::string::npos) << "a Wayland window came too";
    }
    EXPECT_EQ(GlMappings(program->pid()), std::vector<std::string>{})
        << "GL libraries mapped in the running program";
    std::ifstream maps("/proc/" + std::to_string(program->pid()) + "/maps");
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("/tarnel-wayland.so") != std::string::npos, looked)
        << (looked ? "the Wayland module was not loaded" : "the Wayland module was loaded for nothing");
    ASSERT_TRUE(program->Signal(SIGTERM));
    std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_EQ(OwnLines(program->Stderr()), "");
  }

  // Runs the program with `environment` and expects it to end with
  // status 1 and exactly `lines` of its own.
  void ExpectFails(const std::map<std::string, std::string>& environment, const std::string& lines,
                   const std::string& binary = kProgram) {
    std::unique_ptr<ChildProcess> program = StartBinary(binary, environment);
    ASSERT_TRUE(program);
    std::optional<ExitStatus> status = program->WaitForExit(kStartTimeout);
    ASSERT_TRUE(status) << "the program runs on";
    EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
    EXPECT_EQ(OwnLines(program->Stderr()), lines);
  }

  std::unique_ptr<ChildProcess> StartBinary(const std::string& binary,
                                            const std::map<std::string, std::string>& settings) {
    std::map<std::string, std::string> environment = BaseEnvironment();
    for (const auto& [name, value] : settings) environment[name] = value;
    SpawnOptions options;
    for (const auto& [name, value] : environment)
      if (!value.empty()) options.environment.push_back(name + "=" + value);
    std::string error;
    std::unique_ptr<ChildProcess> program = ChildProcess::Spawn(binary, options, &error);
    EXPECT_TRUE(program) << error;
    return program;
  }

  // The program copied into a folder of its own with its SDL screen's
  // module only: it finds no Wayland module beside it.
  std::string ProgramWithoutModule() {
    const std::string bin = compositorDir_ + "/alone/bin";
    const std::string modules = bin + "/" + TARNEL_MODULE_DIR;
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(modules);
    std::filesystem::copy_file(kProgram, bin + "/tarnel");
    std::filesystem::copy_file(TARNEL_SDL_MODULE, modules + "/tarnel-sdl.so");
    return bin + "/tarnel";
  }

  std::unique_ptr<WestonServer> weston_;
  XWindowId output_ = 0;
  // Whether the program shows on a Wayland compositor other than weston_,
  // where that can be seen; unset, its log says it.
  std::function<bool()> shownOnWayland_;
};

// Weston decorates nothing: with no X display its windows are the
// program's own Wayland screen; with one, the SDL screen on X11 keeps its
// title bar, whatever SDL_VIDEODRIVER says. TARNEL_HOST chooses by hand.
TEST_F(ScreenChoice, UnderWestonWaylandWithoutAnXDisplayAndX11WithOne) {
  ASSERT_NO_FATAL_FAILURE(StartWeston());
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    Shown shown;
    bool looked;  // at the Wayland display, through the module
  };
  const std::string display = xvfb_->display(), socket = weston_->socket();
  const Case cases[] = {
      {"no X display", {{"WAYLAND_DISPLAY", socket}}, Shown::Wayland, true},
      {"an X display too", {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", display}}, Shown::X11, true},
      {"SDL asked for Wayland",
       {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", display}, {"SDL_VIDEODRIVER", "wayland"}},
       Shown::X11,
       true},
      {"wayland asked",
       {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", display}, {"TARNEL_HOST", "wayland"}},
       Shown::Wayland,
       true},
      {"x11 asked",
       {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", display}, {"TARNEL_HOST", "x11"}},
       Shown::X11,
       false},
      // The X11 start alone never loads the module.
      {"no Wayland display", {{"DISPLAY", display}}, Shown::X11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> environment = c.environment;
    environment["WAYLAND_DEBUG"] = "1";
    ASSERT_NO_FATAL_FAILURE(ExpectShownOn(c.shown, c.looked, environment));
  }
}

// A program whose Wayland module is gone goes to X11 without a word when
// there is an X display, and says why in one line when there is none.
TEST_F(ScreenChoice, WithoutItsModuleX11TakesOverOrOneLineSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(StartWeston());
  const std::string alone = ProgramWithoutModule();
  ASSERT_NO_FATAL_FAILURE(ExpectShownOn(
      Shown::X11, false, {{"WAYLAND_DISPLAY", weston_->socket()}, {"DISPLAY", xvfb_->display()}}, alone));
  std::unique_ptr<ChildProcess> program = StartBinary(alone, {{"WAYLAND_DISPLAY", weston_->socket()}});
  ASSERT_TRUE(program);
  std::optional<ExitStatus> status = program->WaitForExit(kStartTimeout);
  ASSERT_TRUE(status) << "the program runs on";
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  std::string lines = OwnLines(program->Stderr());
  EXPECT_EQ(lines.rfind("tarnel: cannot load the Wayland screen: ", 0), 0u) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// Without any display, or with a TARNEL_HOST that names no screen, the
// start says so in one line each.
TEST_F(ScreenChoice, AskingForAScreenThatIsNotThereSaysWhyInOneLine) {
  const std::string absent = runtimeDir_ + "/wayland-0";
  ExpectFails({{"TARNEL_HOST", "wayland"}},
              "tarnel: TARNEL_HOST=wayland, but no Wayland display: no socket at " + absent + "\n");
  ExpectFails(
      {{"TARNEL_HOST", "wayland"}, {"DISPLAY", xvfb_->display()}, {"WAYLAND_DISPLAY", "elsewhere"}},
      "tarnel: TARNEL_HOST=wayland, but no Wayland display: no socket at " + runtimeDir_ + "/elsewhere\n");
  ExpectFails({{"TARNEL_HOST", "wayland"}, {"WAYLAND_DISPLAY", "/dev/null"}},
              "tarnel: TARNEL_HOST=wayland, but no Wayland display: no socket at /dev/null\n");
  // A socket nobody listens at any more, as a compositor that crashed leaves.
  const std::string stale = runtimeDir_ + "/stale";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  stale.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ExpectFails({{"TARNEL_HOST", "wayland"}, {"WAYLAND_DISPLAY", "stale"}},
              "tarnel: TARNEL_HOST=wayland, but cannot open the Wayland display: Connection refused\n");
  ExpectFails({{"WAYLAND_DISPLAY", "stale"}},
              "tarnel: cannot open the Wayland display: Connection refused\n");
  std::unique_ptr<ChildProcess> program = StartBinary(kProgram, {{"TARNEL_HOST", "sdl"}});
  ASSERT_TRUE(program);
  std::optional<ExitStatus> status = program->WaitForExit(kStartTimeout);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  std::string lines = OwnLines(program->Stderr());
  EXPECT_EQ(lines.rfind("tarnel: TARNEL_HOST must be wayland or x11; choosing by the displays there\n"
                        "tarnel: cannot open a display: ",
                        0),
            0u)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

// ---- Weston's desktop shell ---------------------------------------------------

// Weston with its desktop shell, whose windows float at their own size,
// on the X display of the test: the same choice as under its kiosk shell.
// The program's Wayland window shows somewhere on the output, at the
// output's scale: there the cursor cell is a patch of the highlight.
TEST_F(ScreenChoice, UnderWestonsDesktopShellWaylandWithoutAnXDisplayAndX11WithOne) {
  std::string weston = FindInPath("weston");
  if (weston.empty()) GTEST_SKIP() << "weston is not installed (Debian package weston)";
  SpawnOptions options;
  options.arguments = {"--backend=x11-backend.so",
                       "--shell=desktop-shell.so",
                       "--socket=tarnel-desktop",
                       "--width=800",
                       "--height=700",
                       "--scale=2",
                       "--idle-time=0",
                       "--no-config",
                       "--log=" + compositorDir_ + "/log"};
  options.environment = {"DISPLAY=" + xvfb_->display(), "XDG_RUNTIME_DIR=" + compositorDir_};
  if (const char* path = getenv("PATH")) options.environment.push_back(std::string("PATH=") + path);
  options.captureStderr = false;
  std::string error;
  std::unique_ptr<ChildProcess> compositor = ChildProcess::Spawn(weston, options, &error);
  ASSERT_TRUE(compositor) << error;
  const std::string socket = compositorDir_ + "/tarnel-desktop";
  ASSERT_TRUE(PollUntil(
      [&] {
        return std::filesystem::directory_entry(socket).exists() &&
               IsSocket(std::filesystem::directory_entry(socket)) &&
               x_->FindWindowsByClass(WestonServer::kOutputWindowClass).size() == 1;
      },
      kStartTimeout))
      << "Weston's desktop shell did not come up";
  output_ = x_->FindWindowsByClass(WestonServer::kOutputWindowClass)[0];
  auto highlighted = [&] {
    std::optional<Image> image = x_->Capture(output_);
    if (!image) return false;
    const Area& cell = kCursorInterior;
    long wanted = static_cast<long>(cell.right - cell.left) * (cell.bottom - cell.top) * 4;  // at scale 2
    return std::count(image->pixels.begin(), image->pixels.end(), kHighlight) >= wanted;
  };
  ASSERT_FALSE(highlighted()) << "the highlight is on the output before the program runs";
  shownOnWayland_ = highlighted;
  ASSERT_NO_FATAL_FAILURE(
      ExpectShownOn(Shown::Wayland, true, {{"WAYLAND_DISPLAY", socket}, {"WAYLAND_DEBUG", "1"}}));
  ASSERT_NO_FATAL_FAILURE(
      ExpectShownOn(Shown::X11, true, {{"WAYLAND_DISPLAY", socket}, {"DISPLAY", xvfb_->display()}}));
  ASSERT_TRUE(compositor->Signal(SIGTERM));
  compositor->WaitForExit(kExitTimeout);
}

// ---- Sway -------------------------------------------------------------------

// Sway on its headless backend, with no input devices, as a user other
// than root when run by root (sway refuses root); its socket in a runtime
// folder of its own.
class SwayServer {
 public:
  static std::unique_ptr<SwayServer> Start(const std::string& runtimeDir, std::string* error) {
    std::string sway = FindInPath("sway");
    if (sway.empty()) {
      *error = "sway is not installed (Debian package sway)";
      return nullptr;
    }
    auto server = std::unique_ptr<SwayServer>(new SwayServer());
    std::ofstream(runtimeDir + "/config").flush();  // nothing but its defaults
    SpawnOptions options;
    options.environment = {"XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + runtimeDir, "WLR_BACKENDS=headless",
                           "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
    if (const char* path = getenv("PATH")) options.environment.push_back(std::string("PATH=") + path);
    options.captureStderr = false;
    std::string program = sway;
    options.arguments = {"-c", runtimeDir + "/config"};
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      std::string setpriv = FindInPath("setpriv");
      if (!nobody || setpriv.empty()) {
        *error = "sway refuses root, and there is no user nobody or no setpriv to run it as another";
        return nullptr;
      }
      if (chown(runtimeDir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
          chown((runtimeDir + "/config").c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *error = "cannot give the runtime folder to nobody";
        return nullptr;
      }
      options.arguments.insert(options.arguments.begin(),
                               {"--reuid=" + std::to_string(nobody->pw_uid),
                                "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", sway});
      program = setpriv;
    }
    server->process_ = ChildProcess::Spawn(program, options, error);
    if (!server->process_) return nullptr;
    bool up = PollUntil(
        [&] {
          std::error_code ignored;
          for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, ignored))
            if (entry.path().filename().string().rfind("wayland-", 0) == 0 && IsSocket(entry))
              server->socket_ = entry.path().string();
          return !server->socket_.empty() || !server->process_->Running();
        },
        kStartTimeout);
    if (!up || server->socket_.empty()) {
      *error = "sway made no socket";
      return nullptr;
    }
    return server;
  }
  ~SwayServer() {
    if (process_ && process_->Signal(SIGTERM)) process_->WaitForExit(kExitTimeout);
  }
  const std::string& socket() const { return socket_; }

 private:
  SwayServer() = default;
  std::unique_ptr<ChildProcess> process_;
  std::string socket_;
};

// Sway draws the title bars: its windows are the Wayland screen's even
// with an X display there.
TEST_F(ScreenChoice, UnderSwayWaylandEvenWithAnXDisplay) {
  std::string error;
  std::unique_ptr<SwayServer> sway = SwayServer::Start(compositorDir_, &error);
  if (!sway && error.find("not installed") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_TRUE(sway) << error;
  ASSERT_NO_FATAL_FAILURE(ExpectShownOn(
      Shown::Wayland, true,
      {{"WAYLAND_DISPLAY", sway->socket()}, {"DISPLAY", xvfb_->display()}, {"WAYLAND_DEBUG", "1"}}));
}

}  // namespace
