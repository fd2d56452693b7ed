// The Wayland screen of our own (TARNEL_HOST=wayland) against the
// compositors it meets and their ends: under cage, the kiosk compositor, as
// a user that is not root; under Weston when Weston is killed, with the
// keypad open and with no dialog, the next start showing the round; on
// Weston's headless backend, which offers no seat; and a held key, which
// repeats until it is released.
//
// Each compositor runs on an Xvfb of the test's own (its X11 backend, the
// output a window whose pixels are read back and typed on through XTEST),
// with a runtime folder of its own, and the program has no DISPLAY.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "tests/support/cage_server.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/weston_server.h"

namespace {

using namespace e2e;
using testing_support::CageServer;
using testing_support::FindInPath;
using testing_support::KioskUser;
using testing_support::WestonServer;

// Weston's panel: 720 x 1440 pixels (360 x 720 at scale 2), the device
// screen at scale 3 from (0, 240).
constexpr WestonServer::Output kPanel{360, 720, 2};
// Weston draws its pointer over the output from the pointer's point down
// to the right; the tests park it in the bottom right corner, out of the
// device screen.
constexpr int kParkedPointer = 32;

// The line of a program whose display went away.
constexpr const char* kDisplayLostLine =
    "tarnel: the Wayland display went away; an unsaved round is kept for the next start\n";

// The program's own lines ("tarnel: ...") among what it wrote on standard
// error, WAYLAND_DEBUG's log left out.
std::string OwnLines(const std::string& written) {
  std::string ours;
  for (size_t at = written.find("tarnel: "); at != std::string::npos; at = written.find("tarnel: ", at + 1))
    ours += written.substr(at, written.find('\n', at) - at + 1);
  return ours;
}

// The row of the cursor in a player's column of the grid, -1 when it is
// on none of the nine shown.
int CursorRow(const DeviceScreen& screen, int column = 0) {
  for (int row = 0; row < 9; ++row)
    if (screen.At(CellInterior(column, row).left, CellInterior(column, row).top) == kHighlight) return row;
  return -1;
}
// The left half of a cell's inside, left of a pointer that a tap at its
// centre left there (Weston draws it from its point down to the right).
Area LeftOfPointer(const Area& cell) { return {cell.left, cell.top, CentreOf(cell).x - 1, cell.bottom}; }

// The grid at the fit, whole device pixels with the cursor on a cell.
bool ShowsCursor(const DeviceScreen& screen) {
  for (int column = 0; column < 4; ++column)
    if (int row = CursorRow(screen, column); row >= 0)
      return CountPixels(screen, LeftOfPointer(CellInterior(column, row)), kHighlight) > 0 &&
             IsScaledWhole(screen);
  return false;
}

// Runs of the program on a compositor's output window in an Xvfb of the
// test's own.
class EndToEndOnCompositor : public EndToEndUnderCompositor {
 protected:
  // The program on our own Wayland screen, with a Wayland display only.
  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = socket_;
    environment["TARNEL_HOST"] = "wayland";
    return environment;
  }

  // The compositor's output: the one viewable window on the root, or one
  // of the class given.
  bool FindOutput(const char* windowClass = nullptr) {
    return PollUntil(
        [&] {
          std::vector<XWindowId> windows =
              windowClass ? x_->FindWindowsByClass(windowClass) : x_->StackingOrder();
          output_ = 0;
          for (XWindowId window : windows)
            if (auto geometry = x_->Geometry(window); geometry && geometry->viewable) output_ = window;
          return output_ != 0;
        },
        kStartTimeout);
  }

  // The device screen on the output at the fit of a window the size of the
  // output (largest whole scale, centred), once `shows` holds for it and
  // the margins around it are the bar's colour, but for the parked
  // pointer's corner (unless `margins` is false).
  std::optional<DeviceScreen> WaitForScreen(const std::function<bool(const DeviceScreen&)>& shows,
                                            std::chrono::milliseconds timeout = kAnswerTimeout,
                                            bool margins = true) {
    std::optional<DeviceScreen> screen;
    bool shown = PollUntil(
        [&] {
          std::optional<Image> image = x_->Capture(output_);
          if (!image) return false;
          int scale = std::max(1, std::min(image->width / kPortraitWidth, image->height / kPortraitHeight));
          int left = (image->width - kPortraitWidth * scale) / 2,
              top = (image->height - kPortraitHeight * scale) / 2;
          screen = ScreenInside(*image, scale, left, top, kPortraitWidth, kPortraitHeight);
          if (!screen || !shows(*screen)) return false;
          // The pointer's corner goes as the margin's colour.
          for (int y = image->height - kParkedPointer; y < image->height; ++y)
            for (int x = image->width - kParkedPointer; x < image->width; ++x)
              image->pixels[static_cast<size_t>(y) * image->width + x] = kMargin;
          Area inside{left, top, left + kPortraitWidth * scale, top + kPortraitHeight * scale};
          return !margins || CountOthersOutside(*image, inside, kMargin) == 0;
        },
        timeout);
    if (!shown) return std::nullopt;
    return screen;
  }

  static bool ShowsStart(const DeviceScreen& screen) {
    return AllPixelsAre(screen, kCursorInterior, kHighlight) &&
           AllPixelsAre(screen, CellInterior(1, 0), kWhite);
  }

  // A tap on a point of the device screen shown at `screen`'s fit.
  bool Tap(const DeviceScreen& screen, Point at) {
    std::optional<WindowGeometry> geometry = x_->Geometry(output_);
    if (!geometry) return false;
    int left = (geometry->width - kPortraitWidth * screen.scale) / 2;
    int top = (geometry->height - kPortraitHeight * screen.scale) / 2;
    return x_->Click(output_, left + at.x * screen.scale + screen.scale / 2,
                     top + at.y * screen.scale + screen.scale / 2);
  }
  // Parks the pointer in the output's bottom right corner, by a move that
  // the compositor sees even when the pointer was there already: from
  // outside the output's window into it (a compositor started under the
  // pointer sees no move until the pointer has entered its window).
  bool ParkPointer() {
    std::optional<WindowGeometry> geometry = x_->Geometry(output_);
    return geometry && x_->MovePointer(output_, geometry->width + 20, geometry->height + 20) &&
           x_->MovePointer(output_, geometry->width - 2, geometry->height - 2) &&
           x_->MovePointer(output_, geometry->width - 1, geometry->height - 1);
  }

  std::string socket_;  // the compositor's, for WAYLAND_DISPLAY
  XWindowId output_ = 0;
};

// ---- Cage ---------------------------------------------------------------------

class EndToEndUnderCage : public EndToEndOnCompositor {};

// Cage makes the window full screen on its output: the grid shows at the
// fit, a key moves the cursor and a tap opens the keypad on its cell; the
// program, the compositor's user's as on a kiosk, ends with 0 on SIGTERM,
// having said nothing, and the compositor runs on.
TEST_F(EndToEndUnderCage, ShowsTheGridAtTheFitTakesAKeyAndATapAndEndsCleanly) {
  if (FindInPath("cage").empty()) GTEST_SKIP() << "cage is not installed (Debian package cage)";
  std::string error;
  std::optional<KioskUser> user = KioskUser::Find(&error);
  if (!user) GTEST_SKIP() << error;
  for (const std::string* folder : {&compositorDir_, &runtimeDir_, &home_, &stateHome_})
    ASSERT_TRUE(user->Own(*folder)) << "cannot give " << *folder << " to the kiosk's user";
  std::unique_ptr<CageServer> cage = CageServer::Start(xvfb_->display(), compositorDir_, *user, &error);
  ASSERT_TRUE(cage) << error;
  socket_ = cage->socket();
  ASSERT_TRUE(FindOutput()) << "cage's output window did not come up";

  SpawnOptions options;
  for (const auto& [name, value] : BaseEnvironment()) options.environment.push_back(name + "=" + value);
  std::unique_ptr<ChildProcess> program = user->Spawn(kProgram, options, &error);
  ASSERT_TRUE(program) << error;
  std::optional<DeviceScreen> grid = WaitForScreen(ShowsStart, kStartTimeout);
  ASSERT_TRUE(grid) << "the grid did not show at the fit of cage's output; the program "
                    << (program->Running() ? "runs" : "ended") << ": " << program->Stderr()
                    << "\ncage: " << cage->Log();
  EXPECT_GE(grid->scale, 2) << "not at the largest whole scale of the output";
  EXPECT_TRUE(IsScaledWhole(*grid));
  const std::vector<uint32_t> gridTitle = PixelsOf(*grid, {0, 0, kPortraitWidth, kTitleBarHeight});

  ASSERT_TRUE(x_->PressKey(output_, "Right"));
  EXPECT_TRUE(WaitForScreen([](const DeviceScreen& s) {
    return AllPixelsAre(s, CellInterior(1, 0), kHighlight) && AllPixelsAre(s, kCursorInterior, kWhite);
  })) << "Right did not move the cursor";
  ASSERT_TRUE(Tap(*grid, CentreOf(CellInterior(2, 3))));
  EXPECT_TRUE(WaitForScreen([&](const DeviceScreen& s) {
    return PixelsOf(s, {0, 0, kPortraitWidth, kTitleBarHeight}) != gridTitle;
  })) << "the tap did not open the keypad";
  ASSERT_TRUE(x_->PressKey(output_, "Escape"));
  EXPECT_TRUE(WaitForScreen([&](const DeviceScreen& s) {
    return PixelsOf(s, {0, 0, kPortraitWidth, kTitleBarHeight}) == gridTitle &&
           AllPixelsAre(s, CellInterior(2, 3), kHighlight);
  })) << "Escape did not bring the grid back with the cursor on the tapped cell";

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end on SIGTERM";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr(), "");
  EXPECT_TRUE(cage->Running()) << "cage ended: " << cage->Log();
}

// ---- Weston -------------------------------------------------------------------

class EndToEndOnWeston : public EndToEndOnCompositor {
 protected:
  void StartWeston(const WestonServer::Output& output = kPanel) {
    std::string error;
    weston_ = WestonServer::Start(xvfb_->display(), compositorDir_, output, &error);
    ASSERT_TRUE(weston_) << error;
    socket_ = weston_->socket();
    if (output.headless) return;
    ASSERT_TRUE(FindOutput(WestonServer::kOutputWindowClass)) << "Weston's output window did not come up";
  }

  void TearDown() override {
    weston_.reset();
    EndToEndOnCompositor::TearDown();
  }

  // The program started and showing its grid at rest on the panel, the
  // pointer parked.
  std::unique_ptr<ChildProcess> StartShowing(const std::map<std::string, std::string>& settings = {}) {
    std::unique_ptr<ChildProcess> program = Start(settings);
    if (!program) return nullptr;
    grid_ = WaitForScreen(ShowsCursor, kStartTimeout, false);
    EXPECT_TRUE(grid_) << "the grid did not show at the panel's fit; the program "
                       << (program->Running() ? "runs" : "ended") << ": " << program->Stderr();
    if (!grid_) return nullptr;
    // Weston shows its pointer at the output's top left corner once a
    // window is on the output; parked, it is out of the margins' way. A
    // compositor just started may miss the first moves (its output window
    // not yet entered), so the pointer is parked again until it shows
    // parked.
    const Clock::time_point giveUp = Clock::now() + kAnswerTimeout;
    do {
      EXPECT_TRUE(ParkPointer());
      grid_ = WaitForScreen(ShowsCursor, std::chrono::milliseconds(1000));
    } while (!grid_ && Clock::now() < giveUp);
    EXPECT_TRUE(grid_) << "the margins around the grid are not all the bar's colour";
    if (!grid_) return nullptr;
    EXPECT_TRUE(WaitUntilQuiet(program->pid(), 200ms, kStartTimeout)) << "the program never rests";
    gridTitle_ = PixelsOf(*grid_, kTitleBar);
    return program;
  }

  bool ShowsGrid(const DeviceScreen& s) const { return PixelsOf(s, kTitleBar) == gridTitle_; }

  static constexpr Area kTitleBar{0, 0, kPortraitWidth, kTitleBarHeight};

  std::unique_ptr<WestonServer> weston_;
  std::optional<DeviceScreen> grid_;
  std::vector<uint32_t> gridTitle_;
};

// The compositor killed with a round unsaved, with or without a dialog in
// front: the program ends at once (the time is printed), with status 1 and
// its one line, and the next start, on a new compositor, shows the scores
// entered before, and not what the open keypad held.
struct CompositorKill {
  const char* name;
  bool keypadOpen;
};
void PrintTo(const CompositorKill& c, std::ostream* out) { *out << c.name; }

class EndToEndWestonKilled : public EndToEndOnWeston, public testing::WithParamInterface<CompositorKill> {};

TEST_P(EndToEndWestonKilled, EndsWithItsLineAndTheNextStartShowsTheRound) {
  const CompositorKill& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWeston());
  std::unique_ptr<ChildProcess> program = StartShowing();
  ASSERT_TRUE(program);

  const Area scored = CellInterior(2, 3), pending = CellInterior(1, 5);
  ASSERT_TRUE(Tap(*grid_, CentreOf(scored)));
  ASSERT_TRUE(WaitForScreen([&](const DeviceScreen& s) { return !ShowsGrid(s); })) << "no keypad";
  ASSERT_TRUE(x_->PressKey(output_, "4"));
  ASSERT_TRUE(x_->PressKey(output_, "Return"));
  std::optional<DeviceScreen> entered = WaitForScreen(
      [&](const DeviceScreen& s) { return ShowsGrid(s) && CountInk(s, LeftOfPointer(scored)) > 0; });
  ASSERT_TRUE(entered) << "the keypad did not put the score in its cell";
  const std::vector<bool> scoreInk = InkOf(*entered, LeftOfPointer(scored));
  ASSERT_TRUE(ReadBytes(JournalPath())) << "no journal of the unsaved round";
  if (c.keypadOpen) {
    ASSERT_TRUE(Tap(*grid_, CentreOf(pending)));
    ASSERT_TRUE(WaitForScreen([&](const DeviceScreen& s) { return !ShowsGrid(s); })) << "no keypad";
    std::optional<DeviceScreen> before = WaitForScreen([](const DeviceScreen&) { return true; });
    ASSERT_TRUE(before);
    ASSERT_TRUE(x_->PressKey(output_, "7"));
    ASSERT_TRUE(WaitForScreen([&](const DeviceScreen& s) { return s.image.pixels != before->image.pixels; }))
        << "the keypad did not take the digit";
  }

  // The next compositor shows its pointer where the X pointer is: away
  // from the grid.
  ASSERT_TRUE(ParkPointer());
  const size_t before = program->Stderr().size();
  ASSERT_TRUE(weston_->Kill());
  const Clock::time_point killed = Clock::now();
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
  ASSERT_TRUE(status) << "the program runs on without its compositor";
  std::cout << "[ figure   ] " << c.name << ": ended " << took.count() << " ms after the compositor's kill\n";
  RecordProperty("end_after_kill_ms", std::to_string(took.count()));
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  EXPECT_EQ(OwnLines(program->Stderr().substr(before)), kDisplayLostLine);
  program.reset();

  weston_.reset();
  ASSERT_NO_FATAL_FAILURE(StartWeston());
  std::unique_ptr<ChildProcess> next = StartShowing();
  ASSERT_TRUE(next);
  EXPECT_EQ(InkOf(*grid_, LeftOfPointer(scored)), scoreInk)
      << "the next start does not show the score entered";
  EXPECT_EQ(CountInk(*grid_, pending), 0) << "the next start shows what the open keypad held";
  ASSERT_TRUE(next->Signal(SIGKILL));
}

constexpr CompositorKill kCompositorKills[] = {
    {"KeypadOpen", true},
    {"NoDialogOpen", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndWestonKilled, testing::ValuesIn(kCompositorKills),
                         [](const testing::TestParamInfo<CompositorKill>& info) { return info.param.name; });

// Weston's headless backend offers no seat: the program shows its window
// (a buffer committed and its frame shown), rests without waking, and
// ends with 0 on SIGTERM. Its idle figures are printed.
TEST_F(EndToEndOnWeston, WithoutASeatShowsRestsAndEndsOnSigterm) {
  WestonServer::Output headless = kPanel;
  headless.headless = true;
  ASSERT_NO_FATAL_FAILURE(StartWeston(headless));
  std::unique_ptr<ChildProcess> program = Start({{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(program);
  auto framed = [&] {
    const std::string& log = program->Stderr();
    size_t commit = log.find("wl_surface@");
    commit = log.find(".commit()", commit == std::string::npos ? 0 : commit);
    return commit != std::string::npos && log.find("wl_callback@", commit) != std::string::npos &&
           log.find(".done(", log.find("wl_callback@", commit)) != std::string::npos;
  };
  ASSERT_TRUE(PollUntil([&] { return framed() || !program->Running(); }, kStartTimeout) && framed())
      << "no frame of the window was shown; the program " << (program->Running() ? "runs" : "ended") << ": "
      << OwnLines(program->Stderr());
  ASSERT_EQ(program->Stderr().find("\"wl_seat\""), std::string::npos)
      << "the headless backend offered a seat";
  EXPECT_NE(program->Stderr().find("wl_shm_pool@"), std::string::npos) << "not drawn through shared memory";

  ASSERT_TRUE(WaitUntilQuiet(program->pid(), 500ms, kStartTimeout)) << "the program never rests";
  const long ticks = CpuTicks(program->pid()), sleeps = Sleeps(program->pid());
  std::this_thread::sleep_for(2s);
  const long idleTicks = CpuTicks(program->pid()) - ticks, idleSleeps = Sleeps(program->pid()) - sleeps;
  std::cout << "[ figure   ] idle 2 s without a seat: " << idleTicks << " CPU ticks, " << idleSleeps
            << " wakeups\n";
  RecordProperty("idle_cpu_ticks", std::to_string(idleTicks));
  RecordProperty("idle_wakeups", std::to_string(idleSleeps));
  EXPECT_LE(idleSleeps, 10) << "the program wakes while idle";

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end on SIGTERM";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(OwnLines(program->Stderr()), "");
}

// A held arrow key repeats at the compositor's rate once its delay is
// past, moving the cursor cell after cell; released, the repeat stops and
// the program rests.
TEST_F(EndToEndOnWeston, AHeldArrowRepeatsUntilReleased) {
  ASSERT_NO_FATAL_FAILURE(StartWeston());
  std::unique_ptr<ChildProcess> program = StartShowing();
  ASSERT_TRUE(program);
  ASSERT_EQ(CursorRow(*grid_), 0);

  ASSERT_TRUE(x_->HoldKey(output_, "Down", true));
  std::optional<DeviceScreen> moved = WaitForScreen([](const DeviceScreen& s) { return CursorRow(s) >= 2; });
  ASSERT_TRUE(x_->HoldKey(output_, "Down", false));
  ASSERT_TRUE(moved) << "the held key moved the cursor no more than one cell";

  EXPECT_TRUE(WaitUntilQuiet(program->pid(), 300ms, kAnswerTimeout))
      << "the repeat goes on after the release";
  std::optional<DeviceScreen> released = WaitForScreen([](const DeviceScreen&) { return true; });
  ASSERT_TRUE(released);
  std::this_thread::sleep_for(500ms);
  std::optional<DeviceScreen> later = WaitForScreen([](const DeviceScreen&) { return true; });
  ASSERT_TRUE(later);
  EXPECT_EQ(later->image.pixels, released->image.pixels) << "the cursor moves on after the release";
  std::cout << "[ figure   ] the cursor stopped on row " << CursorRow(*released) << "\n";
  ASSERT_TRUE(program->Signal(SIGKILL));
}

}  // namespace
