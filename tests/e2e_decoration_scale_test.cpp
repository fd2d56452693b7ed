// The Wayland screen on sway (wlroots), run headless at a fractional output
// scale of 1.5, as a tiling desktop or a phone's panel is set up: the
// window asks for the compositor's decorations before its first commit,
// takes its answer and shows the grid at the fit. The test reads the
// output's picture back with grim (wlr-screencopy) and the requests from
// the program's WAYLAND_DEBUG log.
//
// Sway 1.7 offers xdg-decoration and wp_viewporter but not fractional-scale:
// it tells a scale of 2 to its clients and scales their buffers down. The
// program then draws at the whole scale, as the test checks; on a sway that
// offers fractional-scale, the same test checks the fractional path (a
// buffer of the surface's size times 1.5 through a viewport).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;
using testing_support::FindInPath;

constexpr int kOutputWidth = 720, kOutputHeight = 1440;  // the headless output's mode
constexpr int kOutputPer120 = 180;                       // its scale, 1.5

// A headless sway of the test's own, with no input devices and no
// Xwayland, its socket and configuration in a private folder. Sway will
// not run as root: run by root, it runs as nobody, in a folder nobody
// owns (the program, as root, still reaches its socket).
class HeadlessSway {
 public:
  static std::unique_ptr<HeadlessSway> Start(const std::string& folder, std::string* error) {
    std::string sway = FindInPath("sway");
    if (sway.empty()) {
      *error = "sway is not installed (Debian package sway)";
      return nullptr;
    }
    {
      std::ofstream config(folder + "/config");
      config << "xwayland disable\n"
             << "output HEADLESS-1 resolution " << kOutputWidth << "x" << kOutputHeight << " scale 1.5\n";
      if (!config) {
        *error = "cannot write sway's configuration";
        return nullptr;
      }
    }
    SpawnOptions options;
    std::string path = sway;
    if (geteuid() == 0) {
      path = FindInPath("setpriv");
      const passwd* nobody = getpwnam("nobody");
      if (path.empty() || !nobody) {
        *error = "sway refuses root, and setpriv (util-linux) or the user nobody is missing";
        return nullptr;
      }
      std::error_code failed;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, failed))
        if (chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
          failed.assign(errno, std::generic_category());
      if (failed || chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *error = "cannot give sway's folder to nobody";
        return nullptr;
      }
      // The parent's death is forgotten at the change of user: set again.
      options.arguments = {"--reuid=" + std::to_string(nobody->pw_uid),
                           "--regid=" + std::to_string(nobody->pw_gid),
                           "--clear-groups",
                           "--pdeathsig=KILL",
                           "--",
                           sway};
    }
    options.arguments.push_back("-c");
    options.arguments.push_back(folder + "/config");
    options.environment = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "WLR_BACKENDS=headless",
                           "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
    if (const char* value = std::getenv("PATH")) options.environment.push_back(std::string("PATH=") + value);
    options.captureStderr = false;
    auto server = std::unique_ptr<HeadlessSway>(new HeadlessSway());
    server->process_ = ChildProcess::Spawn(path, options, error);
    if (!server->process_) return nullptr;
    bool up = PollUntil(
        [&] {
          std::error_code ignored;
          for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("wayland-") && IsSocket(entry)) server->socket_ = entry.path().string();
          }
          return !server->socket_.empty() || !server->process_->Running();
        },
        kStartTimeout);
    if (!up || server->socket_.empty()) {
      *error = server->process_->Running() ? "sway made no socket in time" : "sway ended at its start";
      return nullptr;
    }
    return server;
  }

  ~HeadlessSway() {
    if (process_ && process_->Signal(SIGTERM)) process_->WaitForExit(kExitTimeout);
  }

  const std::string& socket() const { return socket_; }

 private:
  HeadlessSway() = default;
  std::unique_ptr<ChildProcess> process_;
  std::string socket_;
};

// The output's picture through grim, as a binary PPM; nullopt when grim
// fails or writes something else.
std::optional<Image> CaptureOutput(const std::string& socket, const std::string& folder) {
  const std::string file = folder + "/output.ppm";
  SpawnOptions options;
  options.arguments = {"-t", "ppm", file};
  options.environment = {"WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + folder};
  std::string error;
  std::unique_ptr<ChildProcess> grim = ChildProcess::Spawn(FindInPath("grim"), options, &error);
  if (!grim) return std::nullopt;
  std::optional<ExitStatus> status = grim->WaitForExit(kAnswerTimeout);
  if (!status || *status != ExitedWith(0)) return std::nullopt;
  std::optional<std::string> bytes = ReadBytes(file);
  if (!bytes) return std::nullopt;
  int width = 0, height = 0, maximum = 0, header = 0;
  if (std::sscanf(bytes->c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 || maximum != 255)
    return std::nullopt;
  const size_t start = static_cast<size_t>(header) + 1;  // one white space after the maximum
  if (width <= 0 || height <= 0 || bytes->size() < start + static_cast<size_t>(width) * height * 3)
    return std::nullopt;
  Image image{width, height, {}};
  image.pixels.reserve(static_cast<size_t>(width) * height);
  for (size_t i = start; i < start + static_cast<size_t>(width) * height * 3; i += 3) {
    auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[at])); };
    image.pixels.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
  }
  return image;
}

// The box of the pixels of one colour.
std::optional<Area> BoxOf(const Image& image, uint32_t colour) {
  std::optional<Area> box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) != colour) continue;
      if (!box) box = Area{x, y, x + 1, y + 1};
      box->left = std::min(box->left, x);
      box->top = std::min(box->top, y);
      box->right = std::max(box->right, x + 1);
      box->bottom = std::max(box->bottom, y + 1);
    }
  return box;
}

// Where in the log a line matching `pattern` first comes; npos for none.
size_t FirstLine(const std::string& log, const std::string& pattern, std::smatch* match = nullptr) {
  std::smatch found;
  if (!std::regex_search(log, found, std::regex(pattern))) return std::string::npos;
  if (match) *match = found;
  return static_cast<size_t>(found.position(0));
}

class EndToEndOnSway : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    if (FindInPath("sway").empty() || FindInPath("grim").empty())
      GTEST_SKIP() << "needs sway and grim (Debian packages sway, grim)";
    compositorDir_ = MakePrivateFolder("sway");
    ASSERT_FALSE(compositorDir_.empty()) << "cannot make the compositor's folder";
    std::string error;
    sway_ = HeadlessSway::Start(compositorDir_, &error);
    ASSERT_TRUE(sway_) << error;
  }

  void TearDown() override {
    sway_.reset();
    std::error_code ignored;
    if (!compositorDir_.empty()) std::filesystem::remove_all(compositorDir_, ignored);
    EndToEnd::TearDown();
  }

  // The program on the Wayland screen, with sway's socket only.
  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = sway_->socket();
    environment["TARNEL_HOST"] = "wayland";
    environment["WAYLAND_DEBUG"] = "1";
    return environment;
  }

  std::string compositorDir_;
  std::unique_ptr<HeadlessSway> sway_;
};

// The window's fit as the log tells it: its size from the last configure
// with one, in surface coordinates; its buffer at the scale it goes at;
// the device screen's whole scale in that buffer; and a device pixel's
// size in output pixels, once the compositor has scaled the buffer to
// the output's 1.5.
struct Fit {
  int width = 0, height = 0;
  int bufferWidth = 0, bufferHeight = 0;
  bool fractional = false;
  double devicePixel = 0;
};

std::optional<Fit> FitOf(const std::string& log) {
  Fit fit;
  const std::regex configure(R"(\] xdg_toplevel@\d+\.configure\((\d+), (\d+),)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), configure); it != std::sregex_iterator(); ++it)
    if (std::stoi((*it)[1]) > 0) {
      fit.width = std::stoi((*it)[1]);
      fit.height = std::stoi((*it)[2]);
    }
  if (fit.width <= 0 || fit.height <= 0) return std::nullopt;
  // Fractional through a viewport where offered, else the output's whole
  // scale, which sway tells as 2.
  fit.fractional = FirstLine(log, R"(global\(\d+, "wp_fractional_scale_manager_v1")") != std::string::npos;
  fit.bufferWidth = fit.fractional ? (fit.width * kOutputPer120 + 60) / 120 : fit.width * 2;
  fit.bufferHeight = fit.fractional ? (fit.height * kOutputPer120 + 60) / 120 : fit.height * 2;
  const int scale = std::min(fit.bufferWidth / kPortraitWidth, fit.bufferHeight / kPortraitHeight);
  fit.devicePixel = scale * (kOutputPer120 / 120.0) * fit.width / fit.bufferWidth;
  return fit;
}

// Whether the cursor cell's inside, in pixels of its colour alone, is the
// cell's size at the fit: the compositor's filter blends its edges at a
// scale that is not whole.
bool CursorCellAtFit(const Area& box, const Fit& fit) {
  const Area cell = CellInterior(0, 0);
  const double width = (cell.right - cell.left) * fit.devicePixel,
               height = (cell.bottom - cell.top) * fit.devicePixel;
  return box.right - box.left >= width - 3 && box.right - box.left <= width + 1 &&
         box.bottom - box.top >= height - 3 && box.bottom - box.top <= height + 1;
}

// The window asks for server-side decorations on its toplevel before the
// first commit and takes the compositor's answer; sway draws its title bar
// and the grid shows under it at the fit: the cursor cell's inside is a
// box of the cell's size at the scale that the compositor shows the
// buffer's device pixels at, with the margins above and below it.
TEST_F(EndToEndOnSway, AsksForServerSideDecorationsBeforeTheFirstCommitAndShowsAtTheFitOfTheOutputsScale) {
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  std::optional<Image> picture;
  std::optional<Area> cursor;
  std::optional<Fit> fit;
  std::string log;
  // The window's first frames may be of its own size, before the tiling's
  // configure: the picture is taken once it shows the fit of the last one.
  const bool shown = PollUntil(
      [&] {
        log = program->Stderr();
        fit = FitOf(log);
        picture = CaptureOutput(sway_->socket(), compositorDir_);
        if (!fit || !picture || picture->width != kOutputWidth || picture->height != kOutputHeight)
          return false;
        cursor = BoxOf(*picture, kHighlight);
        return cursor && CursorCellAtFit(*cursor, *fit);
      },
      kStartTimeout);
  ASSERT_TRUE(fit) << "sway gave the window no size\n" << log.substr(0, 3000);
  SCOPED_TRACE(testing::Message() << "window " << fit->width << " x " << fit->height << ", buffer "
                                  << fit->bufferWidth << " x " << fit->bufferHeight << ", a device pixel "
                                  << fit->devicePixel << " output pixels");
  ASSERT_TRUE(shown) << "the grid did not show at the fit; the cursor cell's inside is "
                     << (cursor ? std::to_string(cursor->right - cursor->left) + " x " +
                                      std::to_string(cursor->bottom - cursor->top)
                                : std::string("nowhere"))
                     << "; the program " << (program->Running() ? "runs" : "ended") << "\n"
                     << log.substr(0, 3000);

  // The decoration: asked for on the toplevel, server side, before the
  // window's surface is first committed; the compositor's answer came.
  std::smatch surface;
  ASSERT_NE(
      FirstLine(log, R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)\))",
                &surface),
      std::string::npos);
  const std::string window = surface[1].str();
  const size_t firstCommit = FirstLine(log, "-> " + window + R"(\.commit\(\))");
  const size_t asked = FirstLine(log, R"(-> zxdg_decoration_manager_v1@\d+\.get_toplevel_decoration\()");
  const size_t mode = FirstLine(log, R"(-> zxdg_toplevel_decoration_v1@\d+\.set_mode\(2\))");
  ASSERT_NE(firstCommit, std::string::npos);
  EXPECT_LT(asked, firstCommit) << "no decoration object before the first commit";
  EXPECT_LT(mode, firstCommit) << "no server-side mode asked for before the first commit";
  EXPECT_NE(FirstLine(log, R"(\] zxdg_toplevel_decoration_v1@\d+\.configure\(2\))"), std::string::npos)
      << "sway did not answer server side";

  // The scale's requests: fractional through a viewport where offered,
  // else the output's whole scale through the buffer's.
  if (fit->fractional) {
    EXPECT_NE(FirstLine(log, R"(-> wp_fractional_scale_manager_v1@\d+\.get_fractional_scale\()"),
              std::string::npos);
    EXPECT_NE(FirstLine(log, "-> wp_viewport@\\d+\\.set_destination\\(" + std::to_string(fit->width) + ", " +
                                 std::to_string(fit->height) + "\\)"),
              std::string::npos)
        << "the viewport does not show the buffer at the window's size";
    EXPECT_EQ(FirstLine(log, R"(set_buffer_scale\([02-9])"), std::string::npos)
        << "a buffer scale beside the viewport";
  } else {
    EXPECT_EQ(FirstLine(log, R"(-> wp_viewporter@\d+\.get_viewport\()"), std::string::npos)
        << "a viewport without fractional scales";
    EXPECT_NE(FirstLine(log, "-> " + window + R"(\.set_buffer_scale\(2\))"), std::string::npos)
        << "not drawn at the output's whole scale, 2";
  }
  // The margins, in the bar's colour, above and below the screen.
  const Area cell = CellInterior(0, 0);
  const int column = (cursor->left + cursor->right) / 2;
  const int above = cursor->top - static_cast<int>((cell.top + 4) * fit->devicePixel);
  const int below = cursor->top + static_cast<int>((kPortraitHeight - cell.top + 4) * fit->devicePixel);
  ASSERT_GE(above, 0);
  ASSERT_LT(below, picture->height);
  EXPECT_EQ(picture->At(column, above), kMargin) << "no margin above the screen";
  EXPECT_EQ(picture->At(column, below), kMargin) << "no margin below the screen";

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
}

}  // namespace
