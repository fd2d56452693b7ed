// End-to-end journeys of the real program: the built binary in a real SDL
// window on an Xvfb of the test's own, looked at and closed from outside
// the way a desktop does it.
//
// Every test has its own display server, runtime folder and home, so tests
// run side by side and never meet a copy that the user is running.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/x11_display.h"

namespace testing_support {

void PrintTo(const ExitStatus& status, std::ostream* out) { *out << Describe(status); }

}  // namespace testing_support

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Describe;
using testing_support::ExitedWith;
using testing_support::ExitStatus;
using testing_support::Image;
using testing_support::SpawnOptions;
using testing_support::WindowGeometry;
using testing_support::X11Client;
using testing_support::XvfbServer;
using testing_support::XWindowId;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = TARNEL_BINARY;
constexpr const char* kWindowClass = "QUENDA";
constexpr const char* kTitle = "Tarnel";

// Limits for a loaded machine and a sanitizer build; a passing run waits
// for its conditions and takes a small part of them.
constexpr std::chrono::milliseconds kStartTimeout = 20s;
constexpr std::chrono::milliseconds kExitTimeout = 10s;
// A second start only asks the first copy and ends: well under the time a
// copy takes to come up with its window under a sanitizer.
constexpr std::chrono::milliseconds kQuickEnd = 2s;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kHighlight = 0xFF8080;  // the cursor cell

// The screen's layout: the title bar above the main window, the menu bar
// below it; the grid's pixels are in the main window's client coordinates.
constexpr int kTitleBarHeight = 26;
constexpr int kMenuBarHeight = 26;
constexpr int kMainTop = kTitleBarHeight;

// A rectangle of device pixels, right and bottom exclusive.
struct Area {
  int left, top, right, bottom;
};

// The area of the main window's client rectangle (left, top, right, bottom)
// on the screen.
constexpr Area OnScreen(int left, int top, int right, int bottom) {
  return {left, kMainTop + top, right, kMainTop + bottom};
}

// The cursor starts on player 1, hole 1: the cell (70, 40, 111, 59).
constexpr Area kCursorInterior = OnScreen(71, 41, 110, 58);
constexpr Area kCursorFrame = OnScreen(70, 40, 111, 59);
// Left of the header row and above the label column: never drawn.
constexpr Area kCorner = OnScreen(10, 22, 70, 40);
constexpr int kLabelFrameColumn = 10;  // the left frame line of the label column
constexpr int kGridFrameTop = kMainTop + 40;

// Polls `condition` until it holds or `timeout` has passed.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// The device screen in a window that shows it at a whole-number scale.
struct DeviceScreen {
  Image image;
  int scale = 1;

  int width() const { return image.width / scale; }
  int height() const { return image.height / scale; }
  uint32_t At(int x, int y) const { return image.At(x * scale, y * scale); }
};

std::string Hex(uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

// Nearest-neighbour scaling: every device pixel is a square of one colour.
testing::AssertionResult IsScaledWhole(const DeviceScreen& screen) {
  const Image& image = screen.image;
  if (image.width != screen.width() * screen.scale || image.height != screen.height() * screen.scale)
    return testing::AssertionFailure()
           << image.width << "x" << image.height << " is not a multiple of " << screen.scale;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) != screen.At(x / screen.scale, y / screen.scale))
        return testing::AssertionFailure()
               << "window pixel (" << x << ", " << y << ") is " << Hex(image.At(x, y))
               << " inside device pixel " << Hex(screen.At(x / screen.scale, y / screen.scale));
  return testing::AssertionSuccess();
}

testing::AssertionResult AllPixelsAre(const DeviceScreen& screen, const Area& area, uint32_t colour) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (screen.At(x, y) != colour)
        return testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << Hex(screen.At(x, y)) << ", not " << Hex(colour);
  return testing::AssertionSuccess();
}

int CountPixels(const DeviceScreen& screen, const Area& area, uint32_t colour) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += screen.At(x, y) == colour;
  return count;
}

// The colour that most pixels of the area have: a bar's background.
uint32_t CommonestColour(const DeviceScreen& screen, const Area& area) {
  std::map<uint32_t, int> counts;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) ++counts[screen.At(x, y)];
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > best->second) best = it;
  return best == counts.end() ? 0 : best->first;
}

// The process's CPU time so far, user and system, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t nameEnd = text.rfind(')');  // the command name may hold spaces
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(text.substr(nameEnd + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() < 13) return -1;
  return std::stol(values[11]) + std::stol(values[12]);  // utime and stime, fields 14 and 15
}

// How often the process's threads have gone to sleep so far: a thread that
// wakes, for a timer or a poll, adds one each time it sleeps again.
long Sleeps(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(line.find(':') + 1));
  }
  return error ? -1 : total;
}

// Waits until the process's threads have slept for `quiet` on end: the
// start's last events (the window mapped and exposed) are handled.
bool WaitUntilQuiet(pid_t pid, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  long last = Sleeps(pid);
  Clock::time_point since = Clock::now();
  return PollUntil(
      [&] {
        long now = Sleeps(pid);
        if (now != last) {
          last = now;
          since = Clock::now();
        }
        return Clock::now() - since >= quiet;
      },
      timeout);
}

bool IsSocket(const std::filesystem::directory_entry& entry) {
  struct stat info;
  return lstat(entry.path().c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string MakePrivateFolder(const std::string& purpose) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("tarnel-e2e-" + purpose + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0700);
  return pattern;
}

// ---- Fixtures -------------------------------------------------------------

// Runs of the program with a private runtime folder and home of their own
// and no display.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    runtimeDir_ = MakePrivateFolder("run");
    home_ = MakePrivateFolder("home");
    ASSERT_FALSE(runtimeDir_.empty() || home_.empty()) << "cannot make the private folders";
  }

  void TearDown() override {
    std::error_code ignored;
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ignored);
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  // The environment of a run: nothing of the user's session but PATH and
  // the sanitizers' options; `settings` adds variables or replaces them.
  // The session bus is one that is not there: SDL's input-method support
  // then finds no bus at once, where without an address libdbus would fork
  // to autolaunch one (which deadlocks now and then under AddressSanitizer
  // and leaves processes behind).
  virtual std::map<std::string, std::string> BaseEnvironment() const {
    std::map<std::string, std::string> environment{
        {"XDG_RUNTIME_DIR", runtimeDir_},
        {"HOME", home_},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeDir_ + "/no-bus"},
        {"TARNEL_SCALE", "1"}};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(name)) environment[name] = value;
    return environment;
  }

  std::unique_ptr<ChildProcess> Start(const std::map<std::string, std::string>& settings = {}) {
    std::map<std::string, std::string> environment = BaseEnvironment();
    for (const auto& [name, value] : settings) environment[name] = value;
    SpawnOptions options;
    for (const auto& [name, value] : environment) options.environment.push_back(name + "=" + value);
    std::string error;
    std::unique_ptr<ChildProcess> program = ChildProcess::Spawn(kProgram, options, &error);
    EXPECT_TRUE(program) << error;
    return program;
  }

  std::string runtimeDir_;
  std::string home_;
};

// Runs on a display server of the test's own.
class EndToEndOnDisplay : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    std::string error;
    server_ = XvfbServer::Start(&error);
    ASSERT_TRUE(server_) << error;
    x_ = X11Client::Connect(server_->display(), &error);
    ASSERT_TRUE(x_) << error;
  }

  void TearDown() override {
    x_.reset();
    server_.reset();
    EndToEnd::TearDown();
  }

  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["DISPLAY"] = server_->display();
    return environment;
  }

  // The program's window once it is mapped; 0 when none came in time or
  // the program ended first.
  XWindowId WaitForWindow(ChildProcess& program) {
    XWindowId found = 0;
    PollUntil(
        [&] {
          for (XWindowId window : x_->FindWindowsByClass(kWindowClass))
            if (auto geometry = x_->Geometry(window); geometry && geometry->viewable) found = window;
          return found || !program.Running();
        },
        kStartTimeout);
    EXPECT_NE(found, 0u) << "no " << kWindowClass << " window came up; the program "
                         << (program.Running() ? "still runs" : "ended")
                         << "; its stderr: " << program.Stderr();
    return found;
  }

  // The window's picture once the program has presented its first frame,
  // which shows the cursor cell.
  std::optional<DeviceScreen> WaitForPicture(XWindowId window, int scale) {
    std::optional<DeviceScreen> screen;
    bool shown = PollUntil(
        [&] {
          std::optional<Image> image = x_->Capture(window);
          if (!image) return false;
          screen = DeviceScreen{std::move(*image), scale};
          return screen->width() > kCursorInterior.right && screen->height() > kCursorInterior.bottom &&
                 screen->At(kCursorInterior.left, kCursorInterior.top) == kHighlight;
        },
        kStartTimeout);
    EXPECT_TRUE(shown) << "the window never showed the cursor cell";
    if (!shown) return std::nullopt;
    return screen;
  }

  // Closes the window as a desktop's close button does.
  bool CloseWindow(XWindowId window) { return x_->SendDeleteWindow(window); }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<X11Client> x_;  // declared after the server: ends before it
};

// ---- Start ----------------------------------------------------------------

TEST_F(EndToEndOnDisplay, WindowShowsTheDeviceScreenAtEachScaleAndOrientation) {
  struct Case {
    const char* name;
    const char* scale;
    const char* orientation;
    int scaleFactor;
    int width, height;  // the device screen
    int gridFrameLast;  // the last screen row of the label column's left frame line
  };
  const Case cases[] = {
      // Portrait: the grid ends inside the main window, at client y 256.
      {"portrait", "1", "portrait", 1, 240, 320, kMainTop + 256},
      {"portrait at scale 2", "2", "portrait", 2, 240, 320, kMainTop + 256},
      // Landscape: the main window is 188 high and cuts the grid off.
      {"landscape", "1", "landscape", 1, 320, 240, kMainTop + 188 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ChildProcess> program =
        Start({{"TARNEL_SCALE", c.scale}, {"TARNEL_ORIENTATION", c.orientation}});
    ASSERT_TRUE(program);
    XWindowId window = WaitForWindow(*program);
    ASSERT_NE(window, 0u);

    EXPECT_EQ(x_->Title(window), kTitle);  // found by its class already
    std::optional<WindowGeometry> geometry = x_->Geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, c.width * c.scaleFactor);
    EXPECT_EQ(geometry->height, c.height * c.scaleFactor);

    std::optional<DeviceScreen> screen = WaitForPicture(window, c.scaleFactor);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width(), c.width);
    ASSERT_EQ(screen->height(), c.height);
    EXPECT_TRUE(IsScaledWhole(*screen));

    EXPECT_TRUE(AllPixelsAre(*screen, kCursorInterior, kHighlight));
    EXPECT_TRUE(AllPixelsAre(
        *screen, {kCursorFrame.left, kCursorFrame.top, kCursorFrame.left + 1, kCursorFrame.bottom}, kBlack));
    EXPECT_TRUE(AllPixelsAre(
        *screen, {kCursorFrame.left, kCursorFrame.top, kCursorFrame.right, kCursorFrame.top + 1}, kBlack));
    EXPECT_TRUE(AllPixelsAre(*screen, kCorner, kWhite));

    Area titleBar{0, 0, c.width, kTitleBarHeight};
    Area menuBar{0, c.height - kMenuBarHeight, c.width, c.height};
    EXPECT_NE(CommonestColour(*screen, titleBar), kWhite);
    EXPECT_NE(CommonestColour(*screen, menuBar), kWhite);
    // The grid's left frame line runs down to its last row, and not one
    // row of the grid lies on the menu bar.
    EXPECT_TRUE(AllPixelsAre(
        *screen, {kLabelFrameColumn, kGridFrameTop, kLabelFrameColumn + 1, c.gridFrameLast + 1}, kBlack));
    EXPECT_NE(screen->At(kLabelFrameColumn, c.gridFrameLast + 1), kBlack);
    EXPECT_EQ(CountPixels(*screen, menuBar, kBlack), 0);

    ASSERT_TRUE(CloseWindow(window));
    EXPECT_EQ(program->WaitForExit(kExitTimeout), ExitedWith(0));
    EXPECT_EQ(program->Stderr(), "");
  }
}

// ---- Closing ----------------------------------------------------------------

TEST_F(EndToEndOnDisplay, EveryCloseFromOutsideEndsWithStatusZero) {
  auto bySignal = [](int number) {
    return [number](ChildProcess& program, XWindowId) { return program.Signal(number); };
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    // Closes the program once its window is up; null: it ends by itself.
    std::function<bool(ChildProcess&, XWindowId)> close;
  };
  const Case cases[] = {
      {"WM_DELETE_WINDOW", {}, [this](ChildProcess&, XWindowId window) { return CloseWindow(window); }},
      {"SIGTERM", {}, bySignal(SIGTERM)},
      {"SIGINT", {}, bySignal(SIGINT)},
      {"SIGHUP", {}, bySignal(SIGHUP)},
      {"after the first frame", {{"TARNEL_QUIT_AFTER_FRAMES", "1"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ChildProcess> program = Start(c.settings);
    ASSERT_TRUE(program);
    if (c.close) {
      XWindowId window = WaitForWindow(*program);
      ASSERT_NE(window, 0u);
      ASSERT_TRUE(c.close(*program, window));
    }
    std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_EQ(program->Stderr(), "");
  }
}

// ---- Single instance ------------------------------------------------------

TEST_F(EndToEndOnDisplay, SecondStartRaisesTheFirstCopyAndEndsWithoutAWindow) {
  std::unique_ptr<ChildProcess> first = Start();
  ASSERT_TRUE(first);
  XWindowId window = WaitForWindow(*first);
  ASSERT_NE(window, 0u);
  std::optional<WindowGeometry> geometry = x_->Geometry(window);
  ASSERT_TRUE(geometry);
  std::optional<XWindowId> cover = x_->MapOwnWindow(*geometry);
  ASSERT_TRUE(cover);
  auto isAbove = [this](XWindowId upper, XWindowId lower) {
    std::vector<XWindowId> order = x_->StackingOrder();
    auto u = std::find(order.begin(), order.end(), upper);
    auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  };
  ASSERT_TRUE(isAbove(*cover, window)) << "the covering window is not on top of the program";
  x_->WatchCreatedWindows();

  Clock::time_point started = Clock::now();
  std::unique_ptr<ChildProcess> second = Start();
  ASSERT_TRUE(second);
  std::optional<ExitStatus> status = second->WaitForExit(kExitTimeout);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  ASSERT_TRUE(status) << "the second copy did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_LT(took, kQuickEnd);
  EXPECT_EQ(second->Stderr(), "");
  RecordProperty("second_start_ms", std::to_string(took.count()));

  EXPECT_TRUE(PollUntil([&] { return isAbove(window, *cover); }, kExitTimeout))
      << "the first copy was not raised";
  EXPECT_EQ(x_->TakeCreatedWindows(), std::vector<XWindowId>{}) << "the second copy made a window";
  EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{window});
  EXPECT_TRUE(first->Running());
}

TEST_F(EndToEndOnDisplay, StartAfterAKilledCopyReplacesItsStaleSocket) {
  std::unique_ptr<ChildProcess> killed = Start();
  ASSERT_TRUE(killed);
  ASSERT_NE(WaitForWindow(*killed), 0u);
  ASSERT_TRUE(killed->Signal(SIGKILL));
  ASSERT_EQ(killed->WaitForExit(kExitTimeout), (ExitStatus{false, 0, SIGKILL}));
  // The dead copy's socket is still there: the next start meets it.
  int sockets = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(runtimeDir_))
    sockets += IsSocket(entry);
  ASSERT_GT(sockets, 0) << "the killed copy left no socket behind";
  ASSERT_TRUE(PollUntil([&] { return x_->FindWindowsByClass(kWindowClass).empty(); }, kExitTimeout));

  x_->WatchCreatedWindows();
  std::unique_ptr<ChildProcess> next = Start();
  ASSERT_TRUE(next);
  XWindowId window = WaitForWindow(*next);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForPicture(window, 1));
  // What the single-instance journey relies on: a copy's window is seen
  // being made.
  std::vector<XWindowId> created = x_->TakeCreatedWindows();
  EXPECT_NE(std::find(created.begin(), created.end(), window), created.end());

  // The new copy answers on the socket now: a third start finds it.
  std::unique_ptr<ChildProcess> third = Start();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->WaitForExit(kExitTimeout), ExitedWith(0));
  EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{window});

  ASSERT_TRUE(CloseWindow(window));
  EXPECT_EQ(next->WaitForExit(kExitTimeout), ExitedWith(0));
}

// ---- No display -----------------------------------------------------------

TEST_F(EndToEnd, WithoutADisplayPrintsOneLineAndFails) {
  std::unique_ptr<ChildProcess> program = Start();  // neither DISPLAY nor WAYLAND_DISPLAY
  ASSERT_TRUE(program);
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(status->exited) << Describe(*status);
  EXPECT_NE(status->code, 0);
  const std::string& message = program->Stderr();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_GT(message.size(), 1u);
  EXPECT_EQ(message.back(), '\n') << message;
}

// ---- Idle -----------------------------------------------------------------

TEST_F(EndToEndOnDisplay, ShownWindowUsesNoCpuWhileIdle) {
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  XWindowId window = WaitForWindow(*program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForPicture(window, 1));
  ASSERT_TRUE(WaitUntilQuiet(program->pid(), 200ms, kStartTimeout)) << "the program never rests";

  long ticksBefore = CpuTicks(program->pid());
  long sleepsBefore = Sleeps(program->pid());
  ASSERT_GE(ticksBefore, 0);
  ASSERT_GE(sleepsBefore, 0);
  std::this_thread::sleep_for(500ms);  // the measured idle time itself, not a wait for something
  long ticksAfter = CpuTicks(program->pid());
  long sleepsAfter = Sleeps(program->pid());
  EXPECT_LE(ticksAfter - ticksBefore, 1) << "ticks of " << sysconf(_SC_CLK_TCK) << " a second";
  // An idle program waits on its events and nothing else: no thread wakes.
  EXPECT_EQ(sleepsAfter - sleepsBefore, 0);
  EXPECT_TRUE(program->Running());
}

}  // namespace
