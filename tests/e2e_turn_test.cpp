// A turn of the screen in a window whose size the window system holds: a
// phone's window manager on X11 (matchbox, which makes every window full
// screen, on a 720 x 1440 screen) and a kiosk compositor on Wayland
// (Weston's kiosk shell, its output a 720 x 1440 panel at scale 2). F9
// turns the screen to landscape and back with the grid, the keypad and the
// About box in front; each picture is the turned screen at its fit in the
// window the system holds (the largest whole scale, centred, the margins
// in the soft-key bar's colour), pixel for pixel, nothing of the picture
// before it left; and a tap on a cell of the landscape grid opens the
// keypad for that cell. Where the window manager lets the window take the
// size it asks for, the window takes the turned screen's at the scale.
//
// What the device screen shows at each step is seen first in a window of
// the screen's own size: the same steps on the same X display with no
// window manager, at scale 1, where the window takes every turned size.
// Each picture under test is then that device picture at its fit, and
// every pixel of the window, margins included, is compared with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_fixture.h"
#include "tests/support/weston_server.h"

namespace {

// The program, the timeouts, the grid's cells, the colours and the
// helpers of the X11 journeys.
using namespace e2e;
using testing_support::FindInPath;
using testing_support::WestonServer;

enum class Turned { Portrait, Landscape };

// ---- The fit -------------------------------------------------------------

// The device screen, turned.
int DeviceWidth(Turned turned) { return turned == Turned::Portrait ? kPortraitWidth : kPortraitHeight; }
int DeviceHeight(Turned turned) { return turned == Turned::Portrait ? kPortraitHeight : kPortraitWidth; }

// The window, and where the device screen goes in it, worked out here
// rather than through the program's layout code.
struct Fit {
  int windowWidth, windowHeight;
  int scale, left, top;
};
struct Fits {
  Fit portrait, landscape;
  const Fit& Of(Turned turned) const { return turned == Turned::Portrait ? portrait : landscape; }
};

// A window the system holds at a phone's 720 x 1440 (Weston's output of
// 360 x 720 at scale 2 on Wayland): portrait at 720 / 240 = 3 from
// (0, 240), landscape at the smaller of 720 / 320 and 1440 / 240, 2, from
// ((720 - 640) / 2, (1440 - 480) / 2).
constexpr int kHeldWidth = 720, kHeldHeight = 1440;
constexpr Fits kHeldFits{{kHeldWidth, kHeldHeight, 3, 0, 240}, {kHeldWidth, kHeldHeight, 2, 40, 480}};
// A window that takes each size it asks for: the turned screen at the
// scale asked, 2, and nothing around it.
constexpr Fits kOwnSizeFits{{480, 640, 2, 0, 0}, {640, 480, 2, 0, 0}};

// The window's picture of a device picture at its fit: every device pixel
// a square of scale x scale, every other pixel the margin's colour.
Image AtFit(const Image& device, const Fit& fit) {
  Image window{fit.windowWidth, fit.windowHeight,
               std::vector<uint32_t>(static_cast<size_t>(fit.windowWidth) * fit.windowHeight, kMargin)};
  for (int y = 0; y < device.height * fit.scale; ++y)
    for (int x = 0; x < device.width * fit.scale; ++x)
      window.pixels[static_cast<size_t>(fit.top + y) * fit.windowWidth + fit.left + x] =
          device.At(x / fit.scale, y / fit.scale);
  return window;
}

bool Contains(const Area& area, int x, int y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// How a picture differs from the one expected: every pixel outside
// `ignored` that is not the expected one, how many of them lie in the
// margins, and how many still show the picture before.
testing::AssertionResult SameWindowPicture(const Image& seen, const Image& expected, const Image& before,
                                           const Area& screen, const Area& ignored) {
  if (seen.width != expected.width || seen.height != expected.height)
    return testing::AssertionFailure() << "the window is " << seen.width << " x " << seen.height << ", not "
                                       << expected.width << " x " << expected.height;
  int wrong = 0, inMargins = 0, stale = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < seen.height; ++y)
    for (int x = 0; x < seen.width; ++x) {
      if (Contains(ignored, x, y) || seen.At(x, y) == expected.At(x, y)) continue;
      if (wrong++ == 0) firstX = x, firstY = y;
      inMargins += !Contains(screen, x, y);
      stale += x < before.width && y < before.height && seen.At(x, y) == before.At(x, y);
    }
  if (wrong == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << wrong << " pixels are not the turned screen's at its fit ("
                                     << inMargins << " of them in the margins, " << stale
                                     << " still the picture before); the first at (" << firstX << ", "
                                     << firstY << ") is " << Hex(seen.At(firstX, firstY)) << ", not "
                                     << Hex(expected.At(firstX, firstY));
}

// A picture as a PPM file beside the test's others, to look at when one
// differs.
std::string WritePicture(const Image& image, const std::string& name) {
  std::string path = testing::TempDir() + "e2e_turn_" + name + ".ppm";
  for (char& c : path)
    if (c == ' ' || c == ',') c = '_';
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    for (uint32_t pixel : image.pixels) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                    static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
  }
  return path;
}

// ---- The journey -----------------------------------------------------------

// What the journey does and looks at, for the run that pictures the
// device screen and for the runs under test alike.
class Steps {
 public:
  virtual ~Steps() = default;
  virtual bool Press(const char* key) = 0;
  // A tap on a device pixel of the screen, turned as it is now.
  virtual bool Tap(Point at, Turned turned) = 0;
  // The screen shows `step`, turned so.
  virtual testing::AssertionResult Shows(const std::string& step, Turned turned) = 0;
};

// What may be in front when the screen turns: how it opens from the grid
// and how it closes again.
struct Front {
  const char* name;
  std::vector<const char*> open;
  const char* close;  // null: nothing to close
};
const Front kFronts[] = {
    {"the grid", {}, nullptr},
    {"the keypad", {"Return"}, "Escape"},           // for the cursor's cell
    {"the About box", {"F2", "Return"}, "Return"},  // the tools menu's first item
};

// Player 3, hole 2: a cell of the landscape grid too.
constexpr Area kTappedCell = CellInterior(2, 1);
constexpr const char* kTappedKeypad = "the keypad of the tapped cell";
constexpr const char* kTappedGrid = "the grid, the cursor on the tapped cell";

// Each front turned and turned back, then a tap on a cell of the turned
// grid; every step's picture looked at.
testing::AssertionResult TurnJourney(Steps& steps) {
  auto press = [&](const char* key) {
    return steps.Press(key) ? testing::AssertionSuccess()
                            : testing::AssertionFailure() << "cannot press " << key;
  };
  for (const Front& front : kFronts) {
    const std::string name = front.name;
    for (const char* key : front.open)
      if (auto pressed = press(key); !pressed) return pressed;
    testing::AssertionResult shown = steps.Shows(name, Turned::Portrait);
    if (shown) shown = press("F9");
    if (shown) shown = steps.Shows(name + ", turned", Turned::Landscape);
    if (shown) shown = press("F9");
    if (shown) shown = steps.Shows(name + ", turned back", Turned::Portrait);
    if (shown && front.close) shown = press(front.close);
    if (shown && front.close) shown = steps.Shows(name + ", closed", Turned::Portrait);
    if (!shown) return shown;
  }
  testing::AssertionResult shown = press("F9");
  if (shown) shown = steps.Shows("the grid before the tap", Turned::Landscape);
  if (shown && !steps.Tap(CentreOf(kTappedCell), Turned::Landscape))
    shown = testing::AssertionFailure() << "cannot tap";
  if (shown) shown = steps.Shows(kTappedKeypad, Turned::Landscape);
  if (shown) shown = press("Escape");
  if (shown) shown = steps.Shows(kTappedGrid, Turned::Landscape);
  if (shown) shown = press("F9");
  if (shown) shown = steps.Shows("the grid after the tap, turned back", Turned::Portrait);
  return shown;
}

// The device pictures of the steps, at scale 1, in the order they came.
struct DevicePictures {
  std::map<std::string, Image> byStep;
  std::vector<std::string> order;
};

// Pictures the device screen at each step in a window of its own size: a
// step shows once the window has the turned size, its picture has changed
// from the last step's and the program rests.
class PicturingSteps final : public Steps {
 public:
  PicturingSteps(X11Client& x, ChildProcess& program, XWindowId window, DevicePictures& pictures)
      : x_(x), program_(program), window_(window), pictures_(pictures) {}

  bool Press(const char* key) override { return x_.PressKey(window_, key); }
  bool Tap(Point at, Turned) override { return x_.Click(window_, at.x, at.y); }

  testing::AssertionResult Shows(const std::string& step, Turned turned) override {
    const int width = DeviceWidth(turned), height = DeviceHeight(turned);
    const Image* last = pictures_.order.empty() ? nullptr : &pictures_.byStep[pictures_.order.back()];
    auto shows = [&] {
      std::optional<Image> image = x_.Capture(window_);
      return image && image->width == width && image->height == height &&
             (!last || image->pixels != last->pixels);
    };
    if (!PollUntil(shows, pictures_.order.empty() ? kStartTimeout : kAnswerTimeout))
      return testing::AssertionFailure() << "in a window of the screen's size, " << step
                                         << " did not show at " << width << " x " << height;
    if (!WaitUntilQuiet(program_.pid(), std::chrono::milliseconds(200), kAnswerTimeout))
      return testing::AssertionFailure() << "the program does not rest after " << step;
    std::optional<Image> image = x_.Capture(window_);
    if (!image || image->width != width || image->height != height)
      return testing::AssertionFailure() << "the window changed its size after " << step;
    if (!pictures_.byStep.emplace(step, std::move(*image)).second)
      return testing::AssertionFailure() << "two steps named " << step;
    pictures_.order.push_back(step);
    return testing::AssertionSuccess();
  }

 private:
  X11Client& x_;
  ChildProcess& program_;
  XWindowId window_;
  DevicePictures& pictures_;
};

// Looks at the window under test: each step's picture is the device
// picture of the same step at its fit. A compositor that draws its pointer
// into the picture has it parked in one corner of the margins and then in
// another, and each picture is checked whole outside the pointer's corner,
// so that between the two every pixel is.
class FittedSteps final : public Steps {
 public:
  FittedSteps(X11Client& x, XWindowId window, const Fits& fits, bool drawsPointer,
              const DevicePictures& device)
      : x_(x), window_(window), fits_(fits), device_(device) {
    const int width = fits.portrait.windowWidth, height = fits.portrait.windowHeight;
    // The pointer's image, from its point down to the right, covers less
    // than a square of this size in the corner it is parked in.
    constexpr int kPointer = 64;
    if (drawsPointer)
      parks_ = {{Point{width - 1, height - 1}, {width - kPointer, height - kPointer, width, height}},
                {Point{width - 1, 0}, {width - kPointer, 0, width, kPointer}}};
    else
      parks_ = {{std::nullopt, {0, 0, 0, 0}}};
  }

  bool Press(const char* key) override { return x_.PressKey(window_, key); }
  bool Tap(Point at, Turned turned) override {
    const Fit& fit = fits_.Of(turned);
    return x_.Click(window_, fit.left + at.x * fit.scale + fit.scale / 2,
                    fit.top + at.y * fit.scale + fit.scale / 2);
  }

  testing::AssertionResult Shows(const std::string& step, Turned turned) override {
    auto device = device_.byStep.find(step);
    if (device == device_.byStep.end()) return testing::AssertionFailure() << "no device picture of " << step;
    const Fit& fit = fits_.Of(turned);
    const Image expected = AtFit(device->second, fit);
    const Image before =
        last_ ? *last_
              : Image{expected.width, expected.height, std::vector<uint32_t>(expected.pixels.size())};
    const Area screen{fit.left, fit.top, fit.left + DeviceWidth(turned) * fit.scale,
                      fit.top + DeviceHeight(turned) * fit.scale};
    for (const Park& park : parks_) {
      if (park.at && !x_.MovePointer(window_, park.at->x, park.at->y))
        return testing::AssertionFailure() << "cannot park the pointer";
      std::optional<Image> seen;
      testing::AssertionResult same = testing::AssertionFailure() << "no picture of the window";
      PollUntil(
          [&] {
            seen = x_.Capture(window_);
            same = seen ? SameWindowPicture(*seen, expected, before, screen, park.covered)
                        : testing::AssertionFailure() << "no picture of the window";
            return static_cast<bool>(same);
          },
          first_ ? kStartTimeout : kAnswerTimeout);
      if (!same) {
        if (seen)
          same << "; seen: " << WritePicture(*seen, step)
               << ", expected: " << WritePicture(expected, step + " expected");
        return testing::AssertionFailure() << step << ": " << same.message();
      }
    }
    first_ = false;
    last_ = expected;
    return testing::AssertionSuccess();
  }

 private:
  X11Client& x_;
  XWindowId window_;
  const Fits& fits_;
  const DevicePictures& device_;
  // Where the pointer is parked for each look at a picture, and what of
  // the picture its image may cover there.
  struct Park {
    std::optional<Point> at;  // none: the window's picture has no pointer
    Area covered;
  };
  std::vector<Park> parks_;
  bool first_ = true;          // the start's picture may take the start's time
  std::optional<Image> last_;  // the last step's picture
};

// ---- The fixture -------------------------------------------------------------

class TurnInAHeldWindow : public EndToEnd {
 protected:
  void TearDown() override {
    program_.reset();
    windowManager_.reset();
    weston_.reset();
    x_.reset();
    xvfb_.reset();
    std::error_code ignored;
    for (const std::string& folder : folders_) std::filesystem::remove_all(folder, ignored);
    EndToEnd::TearDown();
  }

  testing::AssertionResult StartDisplay(int width, int height) {
    std::string error;
    xvfb_ = XvfbServer::Start(width, height, &error);
    if (xvfb_) x_ = X11Client::Connect(xvfb_->display(), &error);
    if (!x_) return testing::AssertionFailure() << error;
    return testing::AssertionSuccess();
  }

  std::string Folder(const std::string& purpose) {
    std::string folder = MakePrivateFolder(purpose);
    if (!folder.empty()) folders_.push_back(folder);
    return folder;
  }

  // Every run with folders of its own: the runtime folder, home, state,
  // cache, configuration and documents; with `display` added.
  std::unique_ptr<ChildProcess> StartRun(std::map<std::string, std::string> display) {
    std::string runtime = Folder("run"), home = Folder("home");
    display["XDG_RUNTIME_DIR"] = runtime;
    display["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + runtime + "/no-bus";
    display["HOME"] = home;
    display["XDG_STATE_HOME"] = Folder("state");
    display["XDG_CACHE_HOME"] = Folder("cache");
    display["XDG_CONFIG_HOME"] = Folder("config");
    display["TARNEL_DOCUMENTS"] = Folder("documents");
    for (const auto& [name, value] : display)
      if (value.empty()) {
        ADD_FAILURE() << "cannot make the run's folders";
        return nullptr;
      }
    return Start(display);
  }

  // The journey in a window of the device screen's size on the display,
  // with no window manager: the device pictures of its steps.
  testing::AssertionResult PictureTheDeviceScreen() {
    std::unique_ptr<ChildProcess> program = StartRun({{"DISPLAY", xvfb_->display()}, {"TARNEL_SCALE", "1"}});
    if (!program) return testing::AssertionFailure() << "cannot start the program";
    XWindowId window = WaitForWindow(*program, kPortraitWidth, kPortraitHeight);
    if (!window) return testing::AssertionFailure() << "no window of the screen's size came up";
    PicturingSteps steps(*x_, *program, window, device_);
    testing::AssertionResult pictured = TurnJourney(steps);
    if (!pictured) return pictured;
    // What a step that follows shows is the program's own: the journey's
    // pictures say what they are meant to.
    const Image& grid = device_.byStep["the grid"];
    const Image& tapped = device_.byStep[kTappedGrid];
    DeviceScreen start{grid, 1}, afterTap{tapped, 1};
    if (!AllPixelsAre(start, kCursorInterior, kHighlight) ||
        !AllPixelsAre(afterTap, kTappedCell, kHighlight) || !AllPixelsAre(afterTap, kCursorInterior, kWhite))
      return testing::AssertionFailure()
             << "the device pictures do not show the cursor where the steps put it";
    for (const Front& front : kFronts)
      if (device_.byStep[std::string(front.name) + ", turned back"].pixels !=
          device_.byStep[front.name].pixels)
        return testing::AssertionFailure() << front.name << " turned back is not as it was";
    if (!CloseWindow(window)) return testing::AssertionFailure() << "cannot close the window";
    std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
    if (!status || *status != ExitedWith(0) || !program->Stderr().empty())
      return testing::AssertionFailure() << "the program did not end cleanly: " << program->Stderr();
    return testing::AssertionSuccess();
  }

  bool CloseWindow(XWindowId window) { return x_->SendDeleteWindow(window); }

  // The program's window once it is mapped at width x height; 0 when it
  // did not come in time.
  XWindowId WaitForWindow(ChildProcess& program, int width, int height) {
    XWindowId found = 0;
    PollUntil(
        [&] {
          for (XWindowId window : x_->FindWindowsByClass(kWindowClass))
            if (auto geometry = x_->Geometry(window);
                geometry && geometry->viewable && geometry->width == width && geometry->height == height)
              found = window;
          return found || !program.Running();
        },
        kStartTimeout);
    EXPECT_NE(found, 0u) << "no " << width << " x " << height << " window came up; the program "
                         << (program.Running() ? "still runs" : "ended")
                         << "; its stderr: " << program.Stderr();
    return found;
  }

  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<X11Client> x_;  // declared after the server: ends before it
  std::unique_ptr<ChildProcess> windowManager_;
  std::unique_ptr<WestonServer> weston_;
  std::unique_ptr<ChildProcess> program_;
  std::vector<std::string> folders_;
  DevicePictures device_;
};

// Under matchbox, which holds every window at the screen's size, the turn
// fits the turned screen into it as the start did; where matchbox lets the
// window take the size it asks for (a dialog of its free mode), the window
// takes the turned screen's at the scale.
TEST_F(TurnInAHeldWindow, UnderAPhonesWindowManagerOnX11TheTurnedScreenFitsTheWindowItHolds) {
  const std::string matchbox = FindInPath("matchbox-window-manager");
  if (matchbox.empty())
    GTEST_SKIP() << "matchbox-window-manager is not installed (Debian package of that name)";
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<std::string> arguments;
    Fits fits;
  };
  const Case cases[] = {
      {"every window full screen", kHeldWidth, kHeldHeight, {"-use_titlebar", "no"}, kHeldFits},
      // Wide enough for the landscape window where the portrait one was
      // put, in the screen's middle.
      {"the window a dialog of its own size",
       1600,
       1600,
       {"-use_titlebar", "no", "-force_dialogs", kTitle, "-use_dialog_mode", "free"},
       kOwnSizeFits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_.reset();
    windowManager_.reset();
    x_.reset();
    xvfb_.reset();
    ASSERT_TRUE(StartDisplay(c.screenWidth, c.screenHeight));
    if (device_.order.empty()) {
      ASSERT_TRUE(PictureTheDeviceScreen());
    }

    SpawnOptions options;
    options.arguments = c.arguments;
    options.environment = {"DISPLAY=" + xvfb_->display(), "HOME=" + Folder("wm-home")};
    options.captureStderr = false;
    std::string error;
    windowManager_ = ChildProcess::Spawn(matchbox, options, &error);
    ASSERT_TRUE(windowManager_) << error;
    ASSERT_TRUE(
        PollUntil([&] { return x_->WindowManagerRuns() || !windowManager_->Running(); }, kStartTimeout) &&
        windowManager_->Running())
        << "matchbox did not come up";

    const Fit& start = c.fits.portrait;
    program_ = StartRun({{"DISPLAY", xvfb_->display()}, {"TARNEL_SCALE", std::to_string(start.scale)}});
    ASSERT_TRUE(program_);
    XWindowId window = WaitForWindow(*program_, start.windowWidth, start.windowHeight);
    ASSERT_NE(window, 0u);
    FittedSteps steps(*x_, window, c.fits, false, device_);
    EXPECT_TRUE(TurnJourney(steps));

    ASSERT_TRUE(CloseWindow(window));
    std::optional<ExitStatus> status = program_->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the close did not end the program";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_EQ(program_->Stderr(), "");
  }
}

// Under Weston's kiosk shell, whose configure gives the window the
// output's size, our own Wayland screen keeps that size and fits the
// turned screen into it.
TEST_F(TurnInAHeldWindow, UnderAKioskCompositorOnWaylandTheTurnedScreenFitsTheHeldWindow) {
  if (FindInPath("weston").empty()) GTEST_SKIP() << "weston is not installed (Debian package weston)";
  ASSERT_TRUE(StartDisplay(1600, 1600));  // room for Weston's output window
  ASSERT_TRUE(PictureTheDeviceScreen());

  const std::string compositorDir = Folder("weston");
  ASSERT_FALSE(compositorDir.empty());
  // The CPU renderer keeps the buffer it shows until the next one comes,
  // so that the frames go into the screen's two buffers by turns.
  WestonServer::Output panel;
  panel.pixman = true;
  std::string error;
  weston_ = WestonServer::Start(xvfb_->display(), compositorDir, panel, &error);
  ASSERT_TRUE(weston_) << error;
  const XWindowId output = WaitForOnlyWindowOfClass(*x_, WestonServer::kOutputWindowClass);
  ASSERT_NE(output, 0u) << "Weston's output window did not come up";

  program_ = StartRun({{"WAYLAND_DISPLAY", weston_->socket()}, {"TARNEL_HOST", "wayland"}});
  ASSERT_TRUE(program_);
  FittedSteps steps(*x_, output, kHeldFits, true, device_);
  EXPECT_TRUE(TurnJourney(steps));

  ASSERT_TRUE(program_->Signal(SIGTERM));
  std::optional<ExitStatus> status = program_->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the close did not end the program";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program_->Stderr(), "");
}

}  // namespace
