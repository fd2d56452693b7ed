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
#include <span>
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
// The time the screen may take to answer one key on such a machine.
constexpr std::chrono::milliseconds kAnswerTimeout = 10s;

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

// The inside of a grid cell, within its frame: player columns 0 to 3, hole
// rows 0 to 8, then OUT, IN and TOTAL.
constexpr Area CellInterior(int column, int row) {
  return OnScreen(71 + 40 * column, 41 + 18 * row, 110 + 40 * column, 58 + 18 * row);
}
constexpr int kOutRow = 9;

// The cursor starts on player 1, hole 1: the cell (70, 40, 111, 59).
constexpr Area kCursorInterior = CellInterior(0, 0);
constexpr Area kCursorFrame = OnScreen(70, 40, 111, 59);
// Left of the header row and above the label column: never drawn.
constexpr Area kCorner = OnScreen(10, 22, 70, 40);
constexpr int kLabelFrameColumn = 10;  // the left frame line of the label column
constexpr int kGridFrameTop = kMainTop + 40;

// The left soft key's popup, "ファイル", opens upwards from the menu bar:
// 新規作成, 名前をつけて保存, a separator and 終了, top to bottom, inside a
// one-pixel border. A lit item is filled with the title bar's blue.
constexpr int kFileMenuHeights[] = {24, 24, 7, 24};
constexpr int kFileMenuSaveAs = 1;
constexpr int kFileMenuExit = 3;
constexpr uint32_t kLitMenuItem = 0x003399;
// The right soft key's popup, "ツール", opens upwards at the screen's right
// edge: バージョン情報, a separator, OUT/IN and 名前入力.
constexpr int kToolsMenuHeights[] = {24, 7, 24, 24};
constexpr int kToolsMenuOutIn = 2;
constexpr int kToolsMenuNames = 3;

// The inside of a player's header cell, which shows the player's name.
constexpr Area HeaderInterior(int column) { return OnScreen(71 + 40 * column, 23, 110 + 40 * column, 40); }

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

// The lit item of an open popup with items of these heights, from a strip
// that no text reaches at the items' left end (a popup at the screen's left
// edge) or right end (at its right edge); -1 when no item, or more than
// one, is lit.
int LitMenuItem(const DeviceScreen& screen, std::span<const int> heights, bool atRightEdge) {
  int bottom = screen.height() - kMenuBarHeight - 1;  // above the border's bottom line
  int left = atRightEdge ? screen.width() - 7 : 1;    // inside the border's side line
  int lit = -1;
  for (int item = static_cast<int>(heights.size()) - 1; item >= 0; --item) {
    int top = bottom - heights[item];
    bool filled = true;
    for (int y = top; y < bottom && filled; ++y)
      for (int x = left; x < left + 6 && filled; ++x) filled = screen.At(x, y) == kLitMenuItem;
    if (filled) {
      if (lit != -1) return -1;
      lit = item;
    }
    bottom = top;
  }
  return lit;
}

int LitFileMenuItem(const DeviceScreen& screen) { return LitMenuItem(screen, kFileMenuHeights, false); }
int LitToolsMenuItem(const DeviceScreen& screen) { return LitMenuItem(screen, kToolsMenuHeights, true); }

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

std::vector<uint32_t> PixelsOf(const DeviceScreen& screen, const Area& area) {
  std::vector<uint32_t> pixels;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) pixels.push_back(screen.At(x, y));
  return pixels;
}

// Where the area shows dark text: every channel below half. The same text
// marks the same pixels on a white cell and on the cursor's highlight.
std::vector<bool> InkOf(const DeviceScreen& screen, const Area& area) {
  std::vector<bool> ink;
  for (uint32_t pixel : PixelsOf(screen, area))
    ink.push_back((pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80);
  return ink;
}

int CountInk(const DeviceScreen& screen, const Area& area) {
  std::vector<bool> ink = InkOf(screen, area);
  return static_cast<int>(std::count(ink.begin(), ink.end(), true));
}

// From the ink's leftmost column to its rightmost; 0 without ink.
int InkWidth(const DeviceScreen& screen, const Area& area) {
  std::vector<bool> ink = InkOf(screen, area);
  int width = area.right - area.left, left = width, right = -1;
  for (size_t i = 0; i < ink.size(); ++i)
    if (ink[i]) {
      left = std::min(left, static_cast<int>(i) % width);
      right = std::max(right, static_cast<int>(i) % width);
    }
  return right < 0 ? 0 : right - left + 1;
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

// The colour of the margins around the device screen in a window of
// another size: the soft-key bar's.
constexpr uint32_t kMargin = 0x303030;

// The device screen of width x height at `scale` from (left, top) of a
// window's picture; nullopt where it does not lie inside the picture.
std::optional<DeviceScreen> ScreenInside(const Image& image, int scale, int left, int top, int width,
                                         int height) {
  if (left < 0 || top < 0 || left + width * scale > image.width || top + height * scale > image.height)
    return std::nullopt;
  Image cut;
  cut.width = width * scale;
  cut.height = height * scale;
  cut.pixels.reserve(static_cast<size_t>(cut.width) * cut.height);
  for (int y = 0; y < cut.height; ++y)
    for (int x = 0; x < cut.width; ++x) cut.pixels.push_back(image.At(left + x, top + y));
  return DeviceScreen{std::move(cut), scale};
}

// The pixels of the picture outside `inside` (window pixels) that are not
// `colour`.
int CountOthersOutside(const Image& image, const Area& inside, uint32_t colour) {
  int count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!(x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom))
        count += image.At(x, y) != colour;
  return count;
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

// The keysym that types `c` on the server's keyboard (a US layout), and
// whether Shift must be held for it; nullopt for a character no test types.
struct TypedKey {
  std::string keysym;
  bool shift = false;
};
std::optional<TypedKey> KeyFor(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return TypedKey{std::string(1, c), false};
  if (c >= 'A' && c <= 'Z') return TypedKey{std::string(1, c), true};
  switch (c) {
    case '/': return TypedKey{"slash", false};
    case '.': return TypedKey{"period", false};
    case '-': return TypedKey{"minus", false};
    case '_': return TypedKey{"underscore", true};
    default: return std::nullopt;
  }
}

// A file's bytes; nullopt while it cannot be opened.
std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

  // The window's picture once `shows` holds for it; nullopt when it did
  // not within `timeout`.
  std::optional<DeviceScreen> WaitUntilShown(XWindowId window, int scale,
                                             const std::function<bool(const DeviceScreen&)>& shows,
                                             std::chrono::milliseconds timeout) {
    std::optional<DeviceScreen> screen;
    bool shown = PollUntil(
        [&] {
          std::optional<Image> image = x_->Capture(window);
          if (!image) return false;
          screen = DeviceScreen{std::move(*image), scale};
          return shows(*screen);
        },
        timeout);
    if (!shown) return std::nullopt;
    return screen;
  }

  // The window's picture once the program has presented its first frame,
  // which shows the cursor cell.
  std::optional<DeviceScreen> WaitForPicture(XWindowId window, int scale) {
    std::optional<DeviceScreen> screen = WaitUntilShown(
        window, scale,
        [](const DeviceScreen& screen) {
          return screen.width() > kCursorInterior.right && screen.height() > kCursorInterior.bottom &&
                 screen.At(kCursorInterior.left, kCursorInterior.top) == kHighlight;
        },
        kStartTimeout);
    EXPECT_TRUE(screen) << "the window never showed the cursor cell";
    return screen;
  }

  // The end of a journey begun at `started`: the program ends with 0 and
  // writes nothing on standard error; the journey's time is recorded.
  void ExpectEndsCleanly(ChildProcess& program, const char* notEnded, Clock::time_point started) {
    std::optional<ExitStatus> status = program.WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << notEnded;
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_EQ(program.Stderr(), "");
    RecordProperty(
        "journey_ms",
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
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

// ---- Any window size --------------------------------------------------------

// A window system that gives the window a size of its own (a phone's
// compositor, a tiling desktop) gets the device screen at the largest whole
// scale that fits, centred, in portrait whatever the window's shape, the
// margins in the soft-key bar's colour; taps go through the same transform
// and a tap in a margin goes nowhere.
TEST_F(EndToEndOnDisplay, AWindowSizeTheWindowSystemImposesShowsTheScreenScaledAndCentredAndTapsFollowIt) {
  struct Case {
    const char* name;
    int width, height;  // the imposed window
    int scale, left, top;
    // Margin pixels, window (x, y): the first one a transform that left
    // out the margins would put on a grid cell (which opens the keypad),
    // the second one a transform that took the nearest screen pixel would
    // put on the left soft key (which opens its popup).
    int margins[2][2];
  };
  const Case cases[] = {
      // The width decides (720 / 240); the margins are above and below.
      {"a phone's 720 x 1440", 720, 1440, 3, 0, 240, {{300, 220}, {60, 1300}}},
      // Wider than tall and still portrait: 720 / 320, centred both ways.
      {"a desktop's 1440 x 720", 1440, 720, 2, 480, 40, {{290, 150}, {600, 700}}},
  };
  const Area tapped = CellInterior(2, 3);  // player 3, hole 4
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ChildProcess> program = Start();
    ASSERT_TRUE(program);
    XWindowId window = WaitForWindow(*program);
    ASSERT_NE(window, 0u);
    std::optional<DeviceScreen> asked = WaitForPicture(window, 1);
    ASSERT_TRUE(asked);
    const Area titleBar{0, 0, asked->width(), kTitleBarHeight};
    const std::vector<uint32_t> gridTitle = PixelsOf(*asked, titleBar);

    ASSERT_TRUE(x_->ImposeGeometry(window, c.width, c.height));
    const Area onWindow{c.left, c.top, c.left + 240 * c.scale, c.top + 320 * c.scale};
    std::optional<Image> image;
    std::optional<DeviceScreen> screen;
    auto showsUntil = [&](const std::function<bool(const DeviceScreen&)>& shows) {
      return PollUntil(
          [&] {
            image = x_->Capture(window);
            if (!image || image->width != c.width || image->height != c.height) return false;
            screen = ScreenInside(*image, c.scale, c.left, c.top, 240, 320);
            return screen && shows(*screen);
          },
          kAnswerTimeout);
    };
    ASSERT_TRUE(showsUntil([](const DeviceScreen& s) {
      return AllPixelsAre(s, kCursorInterior, kHighlight);
    })) << "the screen did not come up at scale "
        << c.scale << " from (" << c.left << ", " << c.top << ")";
    EXPECT_EQ(CountOthersOutside(*image, onWindow, kMargin), 0) << "the margins are not all the bar's colour";
    EXPECT_TRUE(IsScaledWhole(*screen));
    EXPECT_EQ(PixelsOf(*screen, titleBar), gridTitle);
    EXPECT_TRUE(AllPixelsAre(*screen, kCorner, kWhite));
    EXPECT_TRUE(AllPixelsAre(*screen, tapped, kWhite));

    // The margins first, then the cell: the keypad opens for the cell.
    for (const auto& margin : c.margins) ASSERT_TRUE(x_->Click(window, margin[0], margin[1]));
    const int cellX = (tapped.left + tapped.right) / 2, cellY = (tapped.top + tapped.bottom) / 2;
    ASSERT_TRUE(x_->Click(window, c.left + cellX * c.scale, c.top + cellY * c.scale));
    ASSERT_TRUE(showsUntil([&](const DeviceScreen& s) {
      return PixelsOf(s, titleBar) != gridTitle && CountPixels(s, tapped, kHighlight) == 0;
    })) << "the tap on the scaled cell did not open the keypad";
    EXPECT_EQ(CountOthersOutside(*image, onWindow, kMargin), 0) << "the keypad is not inside the screen";
    ASSERT_TRUE(x_->PressKey(window, "Escape"));
    ASSERT_TRUE(showsUntil([&](const DeviceScreen& s) {
      return PixelsOf(s, titleBar) == gridTitle && AllPixelsAre(s, tapped, kHighlight);
    })) << "the grid did not come back with the cursor on the tapped cell";
    EXPECT_TRUE(AllPixelsAre(*screen, kCursorInterior, kWhite)) << "the margin's tap moved the cursor";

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

// A window destroyed by another client (`xdotool windowclose`) is a close
// from outside: with nothing to save the program ends; with an unsaved
// score a new window comes up with the question about saving.
TEST_F(EndToEndOnDisplay, AWindowDestroyedByAnotherClientIsACloseFromOutside) {
  for (bool scoreEntered : {false, true}) {
    SCOPED_TRACE(scoreEntered ? "an unsaved score" : "nothing to save");
    std::unique_ptr<ChildProcess> program = Start();
    ASSERT_TRUE(program);
    XWindowId window = WaitForWindow(*program);
    ASSERT_NE(window, 0u);
    std::optional<DeviceScreen> grid = WaitForPicture(window, 1);
    ASSERT_TRUE(grid);
    const Area titleBar{0, 0, grid->width(), kTitleBarHeight};
    const Area mainArea{0, kMainTop, grid->width(), grid->height() - kMenuBarHeight};
    const std::vector<uint32_t> gridTitle = PixelsOf(*grid, titleBar);
    auto press = [&](XWindowId on, const char* key) { return x_->PressKey(on, key); };
    auto waitFor = [&](XWindowId on, const std::function<bool(const DeviceScreen&)>& shows) {
      return WaitUntilShown(on, 1, shows, kAnswerTimeout);
    };
    if (scoreEntered) {
      ASSERT_TRUE(press(window, "Return"));
      std::optional<DeviceScreen> keypad =
          waitFor(window, [&](const DeviceScreen& s) { return PixelsOf(s, titleBar) != gridTitle; });
      ASSERT_TRUE(keypad) << "Return did not open the keypad";
      ASSERT_TRUE(press(window, "4"));
      ASSERT_TRUE(waitFor(window, [&](const DeviceScreen& s) {
        return PixelsOf(s, mainArea) != PixelsOf(*keypad, mainArea);
      }));
      ASSERT_TRUE(press(window, "F1"));
      ASSERT_TRUE(waitFor(window, [&](const DeviceScreen& s) {
        return PixelsOf(s, titleBar) == gridTitle && CountInk(s, kCursorInterior) > 0;
      })) << "OK did not bring the grid back with the score";
    }

    ASSERT_TRUE(x_->DestroyWindow(window));
    if (!scoreEntered) {
      EXPECT_EQ(program->WaitForExit(kExitTimeout), ExitedWith(0));
      EXPECT_EQ(program->Stderr(), "");
      continue;
    }
    XWindowId again = 0;
    ASSERT_TRUE(PollUntil(
        [&] {
          for (XWindowId w : x_->FindWindowsByClass(kWindowClass))
            if (auto geometry = x_->Geometry(w); w != window && geometry && geometry->viewable) again = w;
          return again != 0 || !program->Running();
        },
        kStartTimeout));
    ASSERT_NE(again, 0u) << "no window came back; the program " << (program->Running() ? "runs" : "ended")
                         << "; its stderr: " << program->Stderr();
    std::optional<DeviceScreen> question =
        waitFor(again, [&](const DeviceScreen& s) { return PixelsOf(s, titleBar) != gridTitle; });
    ASSERT_TRUE(question) << "the new window does not ask about the unsaved score";
    // Yes has the focus; Right moves it to No, and Return presses No.
    ASSERT_TRUE(press(again, "Right"));
    ASSERT_TRUE(waitFor(again, [&](const DeviceScreen& s) {
      return PixelsOf(s, mainArea) != PixelsOf(*question, mainArea);
    })) << "Right did not move the focus in the question";
    ASSERT_TRUE(press(again, "Return"));
    EXPECT_EQ(program->WaitForExit(kExitTimeout), ExitedWith(0));
    EXPECT_EQ(program->Stderr(), "");
  }
}

// ---- A round ----------------------------------------------------------------

// The keyboard all the way: a score typed on the keypad shows in its cell
// and in the OUT total, and Exit, answered No to saving, ends the program.
TEST_F(EndToEndOnDisplay, ScoreTypedOnTheKeypadShowsInTheGridAndExitWithoutSavingEnds) {
  Clock::time_point started = Clock::now();
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  XWindowId window = WaitForWindow(*program);
  ASSERT_NE(window, 0u);
  std::optional<DeviceScreen> grid = WaitForPicture(window, 1);
  ASSERT_TRUE(grid);
  const Area titleBar{0, 0, grid->width(), kTitleBarHeight};
  const Area mainArea{0, kMainTop, grid->width(), grid->height() - kMenuBarHeight};
  const std::vector<uint32_t> gridTitle = PixelsOf(*grid, titleBar);
  const Area score = CellInterior(1, 1);  // player 2, hole 2
  const Area out = CellInterior(1, kOutRow);
  const std::vector<uint32_t> outBefore = PixelsOf(*grid, out);
  const int zeroWidth = InkWidth(*grid, out);
  ASSERT_GT(zeroWidth, 0) << "player 2's OUT shows no 0";

  auto press = [&](const char* key) { return x_->PressKey(window, key); };
  auto waitFor = [&](const std::function<bool(const DeviceScreen&)>& shows) {
    return WaitUntilShown(window, 1, shows, kAnswerTimeout);
  };
  auto cursorOn = [](int column, int row, int column0, int row0) {
    return [=](const DeviceScreen& screen) {
      return AllPixelsAre(screen, CellInterior(column, row), kHighlight) &&
             AllPixelsAre(screen, CellInterior(column0, row0), kWhite);
    };
  };

  ASSERT_TRUE(press("Right"));
  ASSERT_TRUE(waitFor(cursorOn(1, 0, 0, 0))) << "Right did not move the cursor to player 2";
  ASSERT_TRUE(press("Down"));
  // Player 2's hole 2 is the cursor, and blank: no score yet.
  ASSERT_TRUE(waitFor(cursorOn(1, 1, 1, 0))) << "Down did not move the cursor to hole 2";

  ASSERT_TRUE(press("Return"));
  std::optional<DeviceScreen> keypad = waitFor([&](const DeviceScreen& screen) {
    return PixelsOf(screen, titleBar) != gridTitle && CountPixels(screen, score, kHighlight) == 0;
  });
  ASSERT_TRUE(keypad) << "Return did not open the keypad over the grid";
  for (const char* digit : {"5", "7"}) {
    SCOPED_TRACE(digit);
    std::vector<uint32_t> before = PixelsOf(*keypad, mainArea);
    ASSERT_TRUE(press(digit));
    keypad = waitFor([&](const DeviceScreen& screen) { return PixelsOf(screen, mainArea) != before; });
    ASSERT_TRUE(keypad) << "typing the digit changed nothing on the keypad";
  }

  ASSERT_TRUE(press("F1"));  // OK
  // The grid comes back with the cursor where it was and the score in it.
  grid = waitFor([&](const DeviceScreen& screen) {
    return PixelsOf(screen, titleBar) == gridTitle && screen.At(score.left, score.top) == kHighlight &&
           CountInk(screen, score) > 0;
  });
  ASSERT_TRUE(grid) << "OK did not bring the grid back with a score in player 2's hole 2";
  EXPECT_NE(PixelsOf(*grid, out), outBefore) << "player 2's OUT still shows 0";
  // The only score so far is player 2's OUT as well: the same text in both
  // cells, two digits wide where the 0 was one.
  EXPECT_TRUE(InkOf(*grid, score) == InkOf(*grid, out)) << "the hole and player 2's OUT show different text";
  EXPECT_GT(2 * InkWidth(*grid, score), 3 * zeroWidth) << "the score is not two digits wide";

  // File, down past the separator to Exit.
  ASSERT_TRUE(press("F1"));
  ASSERT_TRUE(waitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == 0; }))
      << "F1 did not open the file menu with its first item lit";
  ASSERT_TRUE(press("Down"));
  ASSERT_TRUE(waitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == 1; }));
  ASSERT_TRUE(press("Down"));
  ASSERT_TRUE(waitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == kFileMenuExit; }))
      << "the second Down did not pass the separator to Exit";
  ASSERT_TRUE(press("Return"));
  // The question about saving: the menu is gone, the box is active.
  std::optional<DeviceScreen> question = waitFor([&](const DeviceScreen& screen) {
    return LitFileMenuItem(screen) == -1 && PixelsOf(screen, titleBar) != gridTitle;
  });
  ASSERT_TRUE(question) << "Exit asked nothing about the unsaved score";
  ASSERT_TRUE(program->Running());

  // Yes has the focus; Right moves it to No, and Return presses No.
  std::vector<uint32_t> onYes = PixelsOf(*question, mainArea);
  ASSERT_TRUE(press("Right"));
  ASSERT_TRUE(waitFor([&](const DeviceScreen& screen) { return PixelsOf(screen, mainArea) != onYes; }))
      << "Right did not move the focus in the question";
  ASSERT_TRUE(press("Return"));
  ExpectEndsCleanly(*program, "No did not end the program", started);
}

// Names typed in the names dialog and scores in both halves, saved through
// the Save dialog under a typed path: the file holds exactly the round, and
// Exit then ends the program without a question.
TEST_F(EndToEndOnDisplay, NamesAndScoresOfBothHalvesSavedUnderATypedPathThenExitAsksNothing) {
  Clock::time_point started = Clock::now();
  const std::string documents = MakePrivateFolder("documents");
  ASSERT_FALSE(documents.empty()) << "cannot make the documents folder";
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeDocuments{documents};
  const std::string typedPath = documents + "/round";  // no extension: the dialog adds ".txt"
  const std::string savedPath = documents + "/round.txt";

  std::unique_ptr<ChildProcess> program = Start({{"TARNEL_DOCUMENTS", documents}});
  ASSERT_TRUE(program);
  XWindowId window = WaitForWindow(*program);
  ASSERT_NE(window, 0u);
  std::optional<DeviceScreen> grid = WaitForPicture(window, 1);
  ASSERT_TRUE(grid);
  const Area titleBar{0, 0, grid->width(), kTitleBarHeight};
  const Area mainArea{0, kMainTop, grid->width(), grid->height() - kMenuBarHeight};
  const std::vector<uint32_t> gridTitle = PixelsOf(*grid, titleBar);
  for (int column = 0; column < 4; ++column)
    ASSERT_EQ(CountInk(*grid, HeaderInterior(column)), 0) << "player " << column + 1 << " has a name already";

  auto press = [&](const char* key) { return x_->PressKey(window, key); };
  auto waitFor = [&](const std::function<bool(const DeviceScreen&)>& shows) {
    return WaitUntilShown(window, 1, shows, kAnswerTimeout);
  };
  auto gridIsBack = [&](const DeviceScreen& screen) {
    return PixelsOf(screen, titleBar) == gridTitle && LitFileMenuItem(screen) == -1 &&
           LitToolsMenuItem(screen) == -1;
  };
  // Types `text` into the focused field one key at a time, each once the
  // last one shows: every character changes the field.
  auto type = [&](const std::string& text) -> testing::AssertionResult {
    std::optional<DeviceScreen> shown = waitFor([](const DeviceScreen&) { return true; });
    for (char c : text) {
      std::optional<TypedKey> key = KeyFor(c);
      if (!key) return testing::AssertionFailure() << "no key types '" << c << "'";
      if (!shown) return testing::AssertionFailure() << "no picture";
      std::vector<uint32_t> before = PixelsOf(*shown, mainArea);
      if (!(key->shift ? x_->PressShiftedKey(window, key->keysym)
                       : x_->PressKey(window, key->keysym.c_str())))
        return testing::AssertionFailure() << "cannot press the key of '" << c << "'";
      shown = waitFor([&](const DeviceScreen& screen) { return PixelsOf(screen, mainArea) != before; });
      if (!shown)
        return testing::AssertionFailure() << "typing '" << c << "' of \"" << text << "\" changed nothing";
    }
    return testing::AssertionSuccess();
  };
  // Return on the cursor cell, `digits` on the keypad and OK: the grid is
  // back with a score in the cell at (column, row).
  auto enterScore = [&](int column, int row, const std::string& digits) -> testing::AssertionResult {
    const Area cell = CellInterior(column, row);
    if (!press("Return")) return testing::AssertionFailure() << "cannot press Return";
    std::optional<DeviceScreen> keypad = waitFor([&](const DeviceScreen& screen) {
      return PixelsOf(screen, titleBar) != gridTitle && CountPixels(screen, cell, kHighlight) == 0;
    });
    if (!keypad) return testing::AssertionFailure() << "Return did not open the keypad";
    for (char digit : digits) {
      std::vector<uint32_t> before = PixelsOf(*keypad, mainArea);
      if (!press(std::string(1, digit).c_str()))
        return testing::AssertionFailure() << "cannot press " << digit;
      keypad = waitFor([&](const DeviceScreen& screen) { return PixelsOf(screen, mainArea) != before; });
      if (!keypad)
        return testing::AssertionFailure() << "typing " << digit << " changed nothing on the keypad";
    }
    if (!press("F1")) return testing::AssertionFailure() << "cannot press F1";
    if (!waitFor([&](const DeviceScreen& screen) {
          return gridIsBack(screen) && screen.At(cell.left, cell.top) == kHighlight &&
                 CountInk(screen, cell) > 0;
        }))
      return testing::AssertionFailure() << "OK did not bring the grid back with a score in the cursor cell";
    return testing::AssertionSuccess();
  };
  // Opens a soft key's popup and moves its highlight to `item` with `keys`.
  auto openMenu = [&](const char* softKey, int (*lit)(const DeviceScreen&), std::vector<const char*> keys,
                      int item) -> testing::AssertionResult {
    if (!press(softKey)) return testing::AssertionFailure() << "cannot press " << softKey;
    if (!waitFor([&](const DeviceScreen& screen) { return lit(screen) == 0; }))
      return testing::AssertionFailure() << softKey << " did not open its menu with the first item lit";
    for (const char* key : keys)
      if (!press(key)) return testing::AssertionFailure() << "cannot press " << key;
    if (!waitFor([&](const DeviceScreen& screen) { return lit(screen) == item; }))
      return testing::AssertionFailure() << "the highlight did not come to item " << item;
    return testing::AssertionSuccess();
  };

  // Tools, Up from the first item round to the names.
  ASSERT_TRUE(openMenu("F2", LitToolsMenuItem, {"Up"}, kToolsMenuNames));
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(waitFor([&](const DeviceScreen& screen) {
    return LitToolsMenuItem(screen) == -1 && PixelsOf(screen, titleBar) != gridTitle;
  })) << "名前入力 did not open the names dialog";
  ASSERT_TRUE(type("Ann"));
  {
    std::optional<DeviceScreen> before = waitFor([](const DeviceScreen&) { return true; });
    ASSERT_TRUE(before);
    ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(waitFor([&](const DeviceScreen& screen) {
      return PixelsOf(screen, mainArea) != PixelsOf(*before, mainArea);
    })) << "Tab did not move the focus to the second name";
  }
  ASSERT_TRUE(type("Bob"));
  ASSERT_TRUE(press("F1"));  // OK
  grid = waitFor([&](const DeviceScreen& screen) {
    return gridIsBack(screen) && CountInk(screen, HeaderInterior(0)) > 0;
  });
  ASSERT_TRUE(grid) << "OK did not bring the grid back with player 1's name";
  EXPECT_GT(CountInk(*grid, HeaderInterior(1)), 0) << "player 2 has no name";
  EXPECT_FALSE(InkOf(*grid, HeaderInterior(0)) == InkOf(*grid, HeaderInterior(1)))
      << "players 1 and 2 show the same name";
  EXPECT_EQ(CountInk(*grid, HeaderInterior(2)), 0) << "player 3 has a name";
  EXPECT_EQ(CountInk(*grid, HeaderInterior(3)), 0) << "player 4 has a name";

  // The front nine: player 1's hole 1 is 4, player 2's hole 2 is 57.
  ASSERT_TRUE(enterScore(0, 0, "4"));
  ASSERT_TRUE(press("Right"));
  ASSERT_TRUE(press("Down"));
  ASSERT_TRUE(waitFor([](const DeviceScreen& screen) {
    const Area left = CellInterior(0, 0);
    return AllPixelsAre(screen, CellInterior(1, 1), kHighlight) && screen.At(left.left, left.top) == kWhite;
  })) << "the cursor did not come to player 2's hole 2";
  ASSERT_TRUE(enterScore(1, 1, "57"));

  // OUT/IN: the back nine, where neither score is, under the same cursor.
  ASSERT_TRUE(openMenu("F2", LitToolsMenuItem, {"Down"}, kToolsMenuOutIn));
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(waitFor([&](const DeviceScreen& screen) {
    return gridIsBack(screen) && CountInk(screen, CellInterior(0, 0)) == 0 &&
           AllPixelsAre(screen, CellInterior(1, 1), kHighlight);
  })) << "OUT/IN did not show the back nine with the cursor on player 2's second row";

  // Player 4's hole 12 is 3.
  ASSERT_TRUE(press("Right"));
  ASSERT_TRUE(press("Right"));
  ASSERT_TRUE(press("Down"));
  ASSERT_TRUE(waitFor([](const DeviceScreen& screen) {
    return AllPixelsAre(screen, CellInterior(3, 2), kHighlight) &&
           AllPixelsAre(screen, CellInterior(1, 1), kWhite);
  })) << "the cursor did not come to player 4's hole 12";
  ASSERT_TRUE(enterScore(3, 2, "3"));

  // Save As, under a typed path in place of the offered name.
  ASSERT_TRUE(openMenu("F1", LitFileMenuItem, {"Down"}, kFileMenuSaveAs));
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(waitFor([&](const DeviceScreen& screen) {
    return LitFileMenuItem(screen) == -1 && PixelsOf(screen, titleBar) != gridTitle;
  })) << "名前をつけて保存 did not open the Save dialog";
  ASSERT_TRUE(type(typedPath));
  ASSERT_TRUE(press("F1"));  // 保存
  std::optional<std::string> saved, last;
  ASSERT_TRUE(PollUntil(
      [&] {
        saved = ReadBytes(savedPath);
        bool settled = saved && saved == last;
        last = saved;
        return settled;
      },
      kAnswerTimeout))
      << savedPath << " was not written";

  const std::string expected =
      "Ann,Bob,,\r\n"
      "4,0,0,0\r\n"    // hole 1
      "0,57,0,0\r\n"   // hole 2
      "0,0,0,0\r\n"    // hole 3
      "0,0,0,0\r\n"    // hole 4
      "0,0,0,0\r\n"    // hole 5
      "0,0,0,0\r\n"    // hole 6
      "0,0,0,0\r\n"    // hole 7
      "0,0,0,0\r\n"    // hole 8
      "0,0,0,0\r\n"    // hole 9
      "0,0,0,0\r\n"    // hole 10
      "0,0,0,0\r\n"    // hole 11
      "0,0,0,3\r\n"    // hole 12
      "0,0,0,0\r\n"    // hole 13
      "0,0,0,0\r\n"    // hole 14
      "0,0,0,0\r\n"    // hole 15
      "0,0,0,0\r\n"    // hole 16
      "0,0,0,0\r\n"    // hole 17
      "0,0,0,0\r\n"    // hole 18
      "4,57,0,0\r\n"   // OUT
      "0,0,0,3\r\n"    // IN
      "4,57,0,3\r\n";  // TOTAL
  EXPECT_EQ(*saved, expected);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(documents))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"round.txt"}) << "the folder holds more than the saved file";

  // The grid is back, and Exit, with the round saved, asks nothing.
  ASSERT_TRUE(waitFor(gridIsBack)) << "the grid did not come back after saving";
  ASSERT_TRUE(openMenu("F1", LitFileMenuItem, {"Up"}, kFileMenuExit));
  ASSERT_TRUE(press("Return"));
  ExpectEndsCleanly(*program, "Exit did not end the program", started);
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

// The display server going away leaves nothing to go on: one line, status 1.
TEST_F(EndToEndOnDisplay, ALostDisplayEndsWithOneLine) {
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  XWindowId window = WaitForWindow(*program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForPicture(window, 1));
  x_.reset();  // this test's own connection first: Xlib would end the test with it
  server_.reset();
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  EXPECT_EQ(program->Stderr(), "tarnel: the connection to the X display was lost\n");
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
