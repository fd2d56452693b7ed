// The fixtures of the end-to-end journeys and what they look with: the
// built program started with a private runtime folder and home, on an Xvfb
// of the test's own, its window's picture read as the device screen.
//
// Every test has its own display server, runtime folder and home, so tests
// run side by side and never meet a copy that the user is running.
//
// Sections:
//   the program and its limits   the binary, its window class, the timeouts
//   the screen                   the layout of the grid and the popups, and
//                                what the tests read off a captured picture
//   the process                  its sleeps and its rest, typed keys, files
//   fixtures                     EndToEnd (no display), EndToEndUnderCompositor
//                                (an Xvfb for a compositor's output),
//                                EndToEndOnDisplay (an Xvfb of the test's
//                                own), EndToEndJourney (a round on it: keys,
//                                taps, dialogs, scores)
#pragma once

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
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/process_watch.h"
#include "tests/support/screen_layout.h"
#include "tests/support/x11_display.h"

namespace testing_support {

inline void PrintTo(const ExitStatus& status, std::ostream* out) { *out << Describe(status); }

}  // namespace testing_support

namespace e2e {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Describe;
using testing_support::ExitedWith;
using testing_support::ExitStatus;
using testing_support::Image;
using testing_support::kMenuBarHeight;
using testing_support::kTitleBarHeight;
using testing_support::SpawnOptions;
using testing_support::WindowGeometry;
using testing_support::X11Client;
using testing_support::XvfbServer;
using testing_support::XWindowId;
using Clock = std::chrono::steady_clock;

// ---- The program and its limits -------------------------------------------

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

// ---- The screen ------------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kHighlight = 0xFF8080;  // the cursor cell

// The screen's layout: the title bar above the main window, the menu bar
// below it; the grid's pixels are in the main window's client coordinates.
constexpr int kPortraitWidth = 240, kPortraitHeight = 320;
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

// A point of the device screen.
struct Point {
  int x, y;
};
constexpr Point CentreOf(const Area& area) {
  return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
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

// The centre of a keypad key: the digits 1 to 9 in rows of three, then 0
// and C; the keypad's client area starts below the title bar.
inline Point KeypadKey(char key) {
  static const int kColumnX[] = {15, 53, 90};
  static const int kRowY[] = {21, 45, 69, 93};
  int index = key == '0' ? 9 : key == 'C' ? 10 : key - '1';
  int left = kColumnX[index % 3] * 6 / 4, top = kRowY[index / 3] * 12 / 8;
  return {left + 35 * 6 / 4 / 2, kTitleBarHeight + top + 18 * 12 / 8 / 2};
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
inline int LitMenuItem(const DeviceScreen& screen, std::span<const int> heights, bool atRightEdge) {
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

inline int LitFileMenuItem(const DeviceScreen& screen) {
  return LitMenuItem(screen, kFileMenuHeights, false);
}
inline int LitToolsMenuItem(const DeviceScreen& screen) {
  return LitMenuItem(screen, kToolsMenuHeights, true);
}

inline std::string Hex(uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

// Nearest-neighbour scaling: every device pixel is a square of one colour.
inline testing::AssertionResult IsScaledWhole(const DeviceScreen& screen) {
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

inline testing::AssertionResult AllPixelsAre(const DeviceScreen& screen, const Area& area, uint32_t colour) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (screen.At(x, y) != colour)
        return testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << Hex(screen.At(x, y)) << ", not " << Hex(colour);
  return testing::AssertionSuccess();
}

inline int CountPixels(const DeviceScreen& screen, const Area& area, uint32_t colour) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) count += screen.At(x, y) == colour;
  return count;
}

inline std::vector<uint32_t> PixelsOf(const DeviceScreen& screen, const Area& area) {
  std::vector<uint32_t> pixels;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) pixels.push_back(screen.At(x, y));
  return pixels;
}

// Where the area shows dark text: every channel below half. The same text
// marks the same pixels on a white cell and on the cursor's highlight.
inline std::vector<bool> InkOf(const DeviceScreen& screen, const Area& area) {
  std::vector<bool> ink;
  for (uint32_t pixel : PixelsOf(screen, area))
    ink.push_back((pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80);
  return ink;
}

inline int CountInk(const DeviceScreen& screen, const Area& area) {
  std::vector<bool> ink = InkOf(screen, area);
  return static_cast<int>(std::count(ink.begin(), ink.end(), true));
}

// From the ink's leftmost column to its rightmost; 0 without ink.
inline int InkWidth(const DeviceScreen& screen, const Area& area) {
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
inline uint32_t CommonestColour(const DeviceScreen& screen, const Area& area) {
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
inline std::optional<DeviceScreen> ScreenInside(const Image& image, int scale, int left, int top, int width,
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

// The one window of `windowClass` on `x`'s display (a compositor's output
// window), once there is exactly one, within kStartTimeout; 0 when there
// is none by then.
inline XWindowId WaitForOnlyWindowOfClass(X11Client& x, const char* windowClass) {
  XWindowId found = 0;
  testing_support::PollUntil(
      [&] {
        std::vector<XWindowId> windows = x.FindWindowsByClass(windowClass);
        if (windows.size() == 1) found = windows[0];
        return found != 0;
      },
      kStartTimeout);
  return found;
}

// The pixels of the picture outside `inside` (window pixels) that are not
// `colour`.
inline int CountOthersOutside(const Image& image, const Area& inside, uint32_t colour) {
  int count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!(x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom))
        count += image.At(x, y) != colour;
  return count;
}

// ---- The process -----------------------------------------------------------

using testing_support::CpuTicks;
using testing_support::PollUntil;

// How often the process's threads have gone to sleep so far: a thread that
// wakes, for a timer or a poll, adds one each time it sleeps again.
inline long Sleeps(pid_t pid) {
  return testing_support::ContextSwitches(pid, testing_support::Switches::Voluntary);
}

// Waits until the process's threads have slept for `quiet` on end: the
// start's last events (the window mapped and exposed) are handled.
inline bool WaitUntilQuiet(pid_t pid, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  return testing_support::WaitUntilQuiet(pid, testing_support::Switches::Voluntary, quiet, timeout);
}

// The keysym that types `c` on the server's keyboard (a US layout), and
// whether Shift must be held for it; nullopt for a character no test types.
struct TypedKey {
  std::string keysym;
  bool shift = false;
};
inline std::optional<TypedKey> KeyFor(char c) {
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
inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The bytes of a file the program writes, once two reads in a row agree,
// so that a file still being written is not taken; nullopt when it did
// not come within the answer's time.
inline std::optional<std::string> WaitForWrittenFile(const std::string& path) {
  std::optional<std::string> saved, last;
  bool settled = PollUntil(
      [&] {
        saved = ReadBytes(path);
        bool same = saved && saved == last;
        last = saved;
        return same;
      },
      kAnswerTimeout);
  if (!settled) return std::nullopt;
  return saved;
}

inline bool IsSocket(const std::filesystem::directory_entry& entry) {
  struct stat info;
  return lstat(entry.path().c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

inline std::string MakePrivateFolder(const std::string& purpose) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("tarnel-e2e-" + purpose + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0700);
  return pattern;
}

// ---- Fixtures -------------------------------------------------------------

// Runs of the program with a private runtime folder, home and state
// folder of their own and no display.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    runtimeDir_ = MakePrivateFolder("run");
    home_ = MakePrivateFolder("home");
    stateHome_ = MakePrivateFolder("state");
    ASSERT_FALSE(runtimeDir_.empty() || home_.empty() || stateHome_.empty())
        << "cannot make the private folders";
  }

  void TearDown() override {
    std::error_code ignored;
    for (const std::string* folder : {&runtimeDir_, &home_, &stateHome_})
      if (!folder->empty()) std::filesystem::remove_all(*folder, ignored);
  }

  // The program's state folder in the run's XDG_STATE_HOME, and the
  // journal of the unsaved round in it.
  std::string StateFolder() const { return stateHome_ + "/tarnel"; }
  std::string JournalPath() const { return StateFolder() + "/journal"; }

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
        {"XDG_STATE_HOME", stateHome_},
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
  std::string stateHome_;  // XDG_STATE_HOME
};

// Runs under a compositor of the test's own that shows its output on an
// Xvfb of the test's own: the Xvfb, a client of it that reads the output's
// pictures, and a private folder for the compositor's sockets and logs.
// The program gets no DISPLAY unless a test gives it one.
class EndToEndUnderCompositor : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    compositorDir_ = MakePrivateFolder("compositor");
    ASSERT_FALSE(compositorDir_.empty()) << "cannot make the compositor's folder";
    std::string error;
    xvfb_ = XvfbServer::Start(&error);
    ASSERT_TRUE(xvfb_) << error;
    x_ = X11Client::Connect(xvfb_->display(), &error);
    ASSERT_TRUE(x_) << error;
  }

  // A compositor of the test's goes before this, in the test's TearDown.
  void TearDown() override {
    x_.reset();
    xvfb_.reset();
    std::error_code ignored;
    if (!compositorDir_.empty()) std::filesystem::remove_all(compositorDir_, ignored);
    EndToEnd::TearDown();
  }

  std::string compositorDir_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<X11Client> x_;  // declared after the server: ends before it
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

  // The program's window once it is mapped, another one than `gone` (a
  // window the program had); 0 when none came in time or the program ended
  // first.
  XWindowId WaitForWindow(ChildProcess& program, XWindowId gone = 0) {
    XWindowId found = 0;
    PollUntil(
        [&] {
          for (XWindowId window : x_->FindWindowsByClass(kWindowClass))
            if (auto geometry = x_->Geometry(window); window != gone && geometry && geometry->viewable)
              found = window;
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

  // A program started and at rest: its process, its window and the first
  // picture, which shows the grid with the cursor cell.
  struct Shown {
    std::unique_ptr<ChildProcess> program;
    XWindowId window = 0;
    std::optional<DeviceScreen> grid;
  };

  // Starts the program with `settings` and waits for its grid and then
  // until the start's last events are handled, so that the first tap or
  // key is taken. Nothing, with the failures recorded, when one of them
  // does not come.
  std::optional<Shown> StartShown(const std::map<std::string, std::string>& settings = {}) {
    Shown shown;
    shown.program = Start(settings);
    if (!shown.program) return std::nullopt;
    shown.window = WaitForWindow(*shown.program);
    if (!shown.window) return std::nullopt;
    shown.grid = WaitForPicture(shown.window, 1);
    if (!shown.grid) return std::nullopt;
    bool rests = WaitUntilQuiet(shown.program->pid(), std::chrono::milliseconds(200), kStartTimeout);
    EXPECT_TRUE(rests) << "the program never rests";
    if (!rests) return std::nullopt;
    return shown;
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

  // Whether `upper` stands above `lower` among the root window's children.
  bool IsAbove(XWindowId upper, XWindowId lower) {
    std::vector<XWindowId> order = x_->StackingOrder();
    auto u = std::find(order.begin(), order.end(), upper);
    auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }

  // A second start with `settings` while another window covers the
  // program's `window`: it ends at once with status 0 and nothing on
  // standard error, having raised the window and made none of its own; its
  // time is recorded. Wrap in ASSERT_NO_FATAL_FAILURE.
  void ExpectSecondStartRaises(XWindowId window, const std::map<std::string, std::string>& settings = {}) {
    std::optional<WindowGeometry> geometry = x_->Geometry(window);
    ASSERT_TRUE(geometry);
    std::optional<XWindowId> cover = x_->MapOwnWindow(*geometry);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(IsAbove(*cover, window)) << "the covering window is not on top of the program";
    x_->WatchCreatedWindows();

    Clock::time_point started = Clock::now();
    std::unique_ptr<ChildProcess> second = Start(settings);
    ASSERT_TRUE(second);
    std::optional<ExitStatus> status = second->WaitForExit(kExitTimeout);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    ASSERT_TRUE(status) << "the second copy did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    EXPECT_LT(took, kQuickEnd);
    EXPECT_EQ(second->Stderr(), "");
    RecordProperty("second_start_ms", std::to_string(took.count()));

    EXPECT_TRUE(PollUntil([&] { return IsAbove(window, *cover); }, kExitTimeout))
        << "the first copy was not raised";
    EXPECT_EQ(x_->TakeCreatedWindows(), std::vector<XWindowId>{}) << "the second copy made a window";
    EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{window});
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<X11Client> x_;  // declared after the server: ends before it
};

// A round of the program on a display of the test's own, with a documents
// folder of its own; what a journey does with keys and taps, each step
// once the screen shows it.
class EndToEndJourney : public EndToEndOnDisplay {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEndOnDisplay::SetUp());
    documents_ = MakePrivateFolder("documents");
    ASSERT_FALSE(documents_.empty()) << "cannot make the documents folder";
  }

  void TearDown() override {
    program_.reset();
    std::error_code ignored;
    if (!documents_.empty()) std::filesystem::remove_all(documents_, ignored);
    EndToEndOnDisplay::TearDown();
  }

  // Starts the program and waits for its grid and its rest; the journey's
  // time runs from here. A test of several rounds starts each once the
  // last one's program has ended.
  testing::AssertionResult StartRound() {
    started_ = Clock::now();
    std::optional<Shown> shown = StartShown({{"TARNEL_DOCUMENTS", documents_}});
    if (!shown) return testing::AssertionFailure() << "the program did not come up and rest with its grid";
    program_ = std::move(shown->program);
    window_ = shown->window;
    grid_ = std::move(shown->grid);
    gridTitle_ = PixelsOf(*grid_, kTitleBar);
    return testing::AssertionSuccess();
  }

  // The picture of `window`, the program's own unless another is named,
  // once `shows` holds for it; nullopt when it did not in the answer's time.
  std::optional<DeviceScreen> WaitFor(const std::function<bool(const DeviceScreen&)>& shows,
                                      XWindowId window = 0) {
    return WaitUntilShown(window ? window : window_, 1, shows, kAnswerTimeout);
  }
  std::optional<DeviceScreen> Now() {
    return WaitFor([](const DeviceScreen&) { return true; });
  }
  // A key pressed and released on `window`, the program's own unless
  // another is named; a tap at a point of the program's window.
  bool Press(const char* key, XWindowId window = 0) { return x_->PressKey(window ? window : window_, key); }
  bool Tap(Point at) { return x_->Click(window_, at.x, at.y); }

  bool IsPortrait(const DeviceScreen& screen) const {
    return screen.width() == kPortraitWidth && screen.height() == kPortraitHeight;
  }
  // The grid, in portrait, with no popup and no dialog over it.
  bool ShowsGrid(const DeviceScreen& screen) const {
    return IsPortrait(screen) && PixelsOf(screen, kTitleBar) == gridTitle_ && LitFileMenuItem(screen) == -1 &&
           LitToolsMenuItem(screen) == -1;
  }
  // Something other than the grid in front: a dialog or a box, whose
  // caption takes the title bar.
  bool ShowsDialog(const DeviceScreen& screen) const {
    return IsPortrait(screen) && PixelsOf(screen, kTitleBar) != gridTitle_ && LitFileMenuItem(screen) == -1 &&
           LitToolsMenuItem(screen) == -1;
  }

  // Does `act`, then waits until the main area differs from what it was.
  testing::AssertionResult PressAndSeeChange(const std::function<bool()>& act, const std::string& what) {
    std::optional<DeviceScreen> before = Now();
    if (!before) return testing::AssertionFailure() << "no picture before " << what;
    if (!act()) return testing::AssertionFailure() << "cannot " << what;
    if (!WaitFor(
            [&](const DeviceScreen& s) { return PixelsOf(s, kMainArea) != PixelsOf(*before, kMainArea); }))
      return testing::AssertionFailure() << what << " changed nothing on the screen";
    return testing::AssertionSuccess();
  }

  // Types `text` into the focused field, one key once the last one shows.
  testing::AssertionResult Type(const std::string& text) {
    for (char c : text) {
      std::optional<TypedKey> key = KeyFor(c);
      if (!key) return testing::AssertionFailure() << "no key types '" << c << "'";
      testing::AssertionResult typed = PressAndSeeChange(
          [&] {
            return key->shift ? x_->PressShiftedKey(window_, key->keysym)
                              : x_->PressKey(window_, key->keysym.c_str());
          },
          std::string("type '") + c + "' of \"" + text + "\"");
      if (!typed) return typed;
    }
    return testing::AssertionSuccess();
  }

  // Turns the screen with the dialog in front to landscape and back; the
  // same dialog is in front afterwards, showing what it showed.
  testing::AssertionResult TurnAndTurnBack(const std::string& what) {
    std::optional<DeviceScreen> before = Now();
    if (!before || !ShowsDialog(*before)) return testing::AssertionFailure() << what << " is not in front";
    if (!Press("F9")) return testing::AssertionFailure() << "cannot press F9";
    // In landscape the dialog's caption leads the title bar as it did, and
    // the dialog spans the screen's new width above the soft-key bar.
    const Area captionStart{0, 0, 200, kTitleBarHeight};
    const uint32_t face = CommonestColour(*before, kMainArea);
    const uint32_t bar =
        CommonestColour(*before, {0, kPortraitHeight - kMenuBarHeight, kPortraitWidth, kPortraitHeight});
    const Area widened{kPortraitWidth, kMainTop, kPortraitHeight, kPortraitWidth - kMenuBarHeight};
    const Area landscapeBar{0, kPortraitWidth - kMenuBarHeight, kPortraitHeight, kPortraitWidth};
    if (!WaitFor([&](const DeviceScreen& s) {
          return s.width() == kPortraitHeight && s.height() == kPortraitWidth &&
                 PixelsOf(s, captionStart) == PixelsOf(*before, captionStart) &&
                 CommonestColour(s, widened) == face && CommonestColour(s, landscapeBar) == bar;
        }))
      return testing::AssertionFailure()
             << "F9 did not turn the screen with " << what << " open, the dialog filling it";
    if (!Press("F9")) return testing::AssertionFailure() << "cannot press F9";
    if (!WaitFor(
            [&](const DeviceScreen& s) { return IsPortrait(s) && s.image.pixels == before->image.pixels; }))
      return testing::AssertionFailure() << "turned back, the screen does not show " << what << " as before";
    return testing::AssertionSuccess();
  }

  // Opens a soft key's popup and moves its highlight to `item` with `keys`.
  testing::AssertionResult OpenMenu(const char* softKey, int (*lit)(const DeviceScreen&),
                                    std::vector<const char*> keys, int item) {
    if (!Press(softKey)) return testing::AssertionFailure() << "cannot press " << softKey;
    if (!WaitFor([&](const DeviceScreen& s) { return lit(s) == 0; }))
      return testing::AssertionFailure() << softKey << " did not open its menu with the first item lit";
    for (const char* key : keys)
      if (!Press(key)) return testing::AssertionFailure() << "cannot press " << key;
    if (!WaitFor([&](const DeviceScreen& s) { return lit(s) == item; }))
      return testing::AssertionFailure() << "the highlight did not come to item " << item;
    return testing::AssertionSuccess();
  }

  // Opens a menu's item: the dialog it opens is in front.
  testing::AssertionResult OpenDialog(const char* softKey, int (*lit)(const DeviceScreen&),
                                      std::vector<const char*> keys, int item) {
    testing::AssertionResult opened = OpenMenu(softKey, lit, keys, item);
    if (!opened) return opened;
    if (!Press("Return")) return testing::AssertionFailure() << "cannot press Return";
    if (!WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); }))
      return testing::AssertionFailure() << "item " << item << " opened nothing";
    return testing::AssertionSuccess();
  }

  // The cursor on the cell at (column, row) and on no other hole's cell.
  static bool CursorOn(const DeviceScreen& screen, int column, int row) {
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 9; ++r)
        if ((screen.At(CellInterior(c, r).left, CellInterior(c, r).top) == kHighlight) !=
            (c == column && r == row))
          return false;
    return true;
  }

  // A score entered into the cell at (column, row): a tap on the cell, or
  // the arrows to it and Return, opens the keypad; the digits are typed or
  // tapped on the keypad's keys, and OK brings the grid back with the
  // cursor on the cell and the score in it.
  struct Entry {
    int column, row;
    std::string digits;
    bool byTap, digitsByTap;
    bool turn = false;  // turns the screen with the keypad open
  };
  testing::AssertionResult EnterScore(const Entry& e) {
    std::optional<DeviceScreen> now = Now();
    if (!now || !ShowsGrid(*now)) return testing::AssertionFailure() << "the grid is not in front";
    const Area cell = CellInterior(e.column, e.row);
    if (e.byTap) {
      // A tap on a cell, the cursor's or another, puts the cursor there
      // and opens the keypad.
      if (!Tap(CentreOf(cell))) return testing::AssertionFailure() << "cannot tap";
    } else {
      int column = -1, row = -1;
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 9; ++r)
          if (now->At(CellInterior(c, r).left, CellInterior(c, r).top) == kHighlight) column = c, row = r;
      if (column < 0) return testing::AssertionFailure() << "no cursor on the grid";
      for (; column < e.column; ++column) Press("Right");
      for (; column > e.column; --column) Press("Left");
      for (; row < e.row; ++row) Press("Down");
      for (; row > e.row; --row) Press("Up");
      if (!WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s) && CursorOn(s, e.column, e.row); }))
        return testing::AssertionFailure()
               << "the cursor did not come to (" << e.column << ", " << e.row << ")";
      if (!Press("Return")) return testing::AssertionFailure() << "cannot press Return";
    }
    if (!WaitFor(
            [&](const DeviceScreen& s) { return ShowsDialog(s) && CountPixels(s, cell, kHighlight) == 0; }))
      return testing::AssertionFailure() << "the keypad did not open";
    for (char digit : e.digits) {
      const char key[2] = {digit, 0};
      testing::AssertionResult entered =
          e.digitsByTap
              ? PressAndSeeChange([&] { return Tap(KeypadKey(digit)); }, std::string("tap the key ") + key)
              : PressAndSeeChange([&] { return Press(key); }, std::string("type ") + key);
      if (!entered) return entered;
    }
    if (e.turn) {
      testing::AssertionResult turned = TurnAndTurnBack("the keypad");
      if (!turned) return turned;
    }
    if (!Press("F1")) return testing::AssertionFailure() << "cannot press F1";
    if (!WaitFor([&](const DeviceScreen& s) {
          return ShowsGrid(s) && CursorOn(s, e.column, e.row) && CountInk(s, cell) > 0;
        }))
      return testing::AssertionFailure() << "OK did not bring the grid back with the score in its cell";
    return testing::AssertionSuccess();
  }

  // The question about saving is in front; `answer` is pressed on it
  // (Yes has the focus: "Right" once for No, twice for Cancel).
  testing::AssertionResult Answer(int rights, XWindowId window = 0) {
    std::optional<DeviceScreen> question =
        WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); }, window);
    if (!question) return testing::AssertionFailure() << "no question about saving came up";
    for (int i = 0; i < rights; ++i) {
      std::vector<uint32_t> before = PixelsOf(*question, kMainArea);
      if (!Press("Right", window)) return testing::AssertionFailure() << "cannot press Right";
      question = WaitFor([&](const DeviceScreen& s) { return PixelsOf(s, kMainArea) != before; }, window);
      if (!question) return testing::AssertionFailure() << "Right did not move the focus in the question";
    }
    if (!Press("Return", window)) return testing::AssertionFailure() << "cannot press Return";
    return testing::AssertionSuccess();
  }

  // The names of the files in the documents folder.
  std::vector<std::string> Documents() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents_))
      files.push_back(std::filesystem::relative(entry.path(), documents_).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  static constexpr Area kTitleBar{0, 0, kPortraitWidth, kTitleBarHeight};
  static constexpr Area kMainArea{0, kMainTop, kPortraitWidth, kPortraitHeight - kMenuBarHeight};

  std::string documents_;
  std::unique_ptr<ChildProcess> program_;
  XWindowId window_ = 0;
  std::optional<DeviceScreen> grid_;  // the first picture, the grid at rest
  std::vector<uint32_t> gridTitle_;
  Clock::time_point started_;
};

}  // namespace e2e
