// End-to-end journeys of the real program on a Wayland-only session: a
// Weston of the test's own (its X11 backend, in an Xvfb of the test's
// own) as a phone's compositor, full screen windows on a 720 x 1440 panel
// at scale 2, and no DISPLAY for the program. Weston's output window is
// looked at through Xlib, and typed and tapped on through XTEST, which
// Weston passes on as its own seat's input.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "tests/support/e2e_fixture.h"
#include "tests/support/weston_server.h"

// TARNEL_APP_ID, from the build: the app id the program sets, which is the
// installed desktop file's name.

namespace {

// The program, the timeouts, the grid's cells, the colours and the
// helpers of the X11 journeys.
using namespace e2e;
using testing_support::WestonServer;

// The panel: 720 x 1440 pixels. The device screen goes at scale 3 (720 /
// 240) from (0, 240), the margins above and below in the soft-key bar's
// colour.
constexpr WestonServer::Output kPanel{360, 720, 2};
constexpr int kPanelWidth = 720, kPanelHeight = 1440;
constexpr int kScale = 3, kLeft = 0, kTop = 240;
constexpr uint32_t kMargin = 0x303030;
// Weston draws its pointer over the output, from the pointer's point down
// to the right; the tests park it in the panel's bottom right corner,
// where it covers a few pixels of this square.
constexpr int kParkedPointer = 32;

// The panel's picture with the device screen at its place in it.
struct Panel {
  Image image;

  uint32_t At(int x, int y) const { return image.At(kLeft + x * kScale, kTop + y * kScale); }
  bool AllAre(const Area& area, uint32_t colour) const {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) != colour) return false;
    return true;
  }
  // Pixels of the panel outside the device screen that are not the margin.
  int MarginFaults() const {
    int faults = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        bool onScreen = x >= kLeft && x < kLeft + 240 * kScale && y >= kTop && y < kTop + 320 * kScale;
        bool underPointer = x >= image.width - kParkedPointer && y >= image.height - kParkedPointer;
        faults += !onScreen && !underPointer && image.At(x, y) != kMargin;
      }
    return faults;
  }
  // Whether every device pixel is a whole square of one colour.
  bool ScaledWhole() const {
    for (int y = 0; y < 320 * kScale; ++y)
      for (int x = 0; x < 240 * kScale; ++x)
        if (image.At(kLeft + x, kTop + y) != At(x / kScale, y / kScale)) return false;
    return true;
  }
  std::vector<uint32_t> TitleBar() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kTitleBarHeight; ++y)
      for (int x = 0; x < 240; ++x) pixels.push_back(At(x, y));
    return pixels;
  }
};

class EndToEndOnWayland : public EndToEndUnderCompositor {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEndUnderCompositor::SetUp());
    std::string error;
    weston_ = WestonServer::Start(xvfb_->display(), compositorDir_, PanelOutput(), &error);
    ASSERT_TRUE(weston_) << error;
    output_ = WaitForOnlyWindowOfClass(*x_, WestonServer::kOutputWindowClass);
    ASSERT_NE(output_, 0u) << "Weston's output window did not come up";
  }

  void TearDown() override {
    weston_.reset();
    EndToEndUnderCompositor::TearDown();
  }

  virtual WestonServer::Output PanelOutput() const { return kPanel; }

  // The program with a Wayland display only. WAYLAND_DEBUG=1 logs the
  // requests it makes on its standard error.
  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = weston_->socket();
    // Under the sanitizers: what SDL 2.26's Wayland driver, libdecor and
    // Mesa's EGL leave allocated at the end is theirs, not the program's,
    // whose leaks the X11 journeys check. A program built without the
    // sanitizers reads no such variable.
    std::string& asan = environment["ASAN_OPTIONS"];
    asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    return environment;
  }

  std::optional<Panel> WaitUntilShown(const std::function<bool(const Panel&)>& shows,
                                      std::chrono::milliseconds timeout) {
    std::optional<Panel> panel;
    bool shown = PollUntil(
        [&] {
          std::optional<Image> image = x_->Capture(output_);
          if (!image || image->width != kPanelWidth || image->height != kPanelHeight) return false;
          panel = Panel{std::move(*image)};
          return shows(*panel);
        },
        timeout);
    if (!shown) return std::nullopt;
    return panel;
  }

  void OurOwnScreensJourney();

  std::unique_ptr<WestonServer> weston_;
  XWindowId output_ = 0;
};

// The phone's case: the compositor makes the window full screen on a panel
// at scale 2, and the program draws into the panel's real pixels, at scale
// 3, centred, its margins in the bar's colour; a tap, which the compositor
// hands on in logical pixels, lands on the cell under it. The window's app
// id is the desktop file's name.
TEST_F(EndToEndOnWayland, ShowsInThePanelsRealPixelsWithTheAppIdAndTapsLandOnTheirCell) {
  std::unique_ptr<ChildProcess> program = Start({{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(program);
  std::optional<Panel> grid = WaitUntilShown(
      [](const Panel& panel) { return panel.AllAre(CellInterior(0, 0), kHighlight); }, kStartTimeout);
  ASSERT_TRUE(grid) << "the grid did not show at scale 3 from (0, 240); the program "
                    << (program->Running() ? "runs" : "ended");
  // Weston shows its pointer once a window is on the output; parked, and
  // once the compositor has made the window full screen (until then it
  // shows it at the size the window asked for), the margins are the bar's.
  ASSERT_TRUE(x_->MovePointer(output_, kPanelWidth - 1, kPanelHeight - 1));
  grid = WaitUntilShown(
      [](const Panel& panel) {
        return panel.AllAre(CellInterior(0, 0), kHighlight) && panel.MarginFaults() == 0;
      },
      kAnswerTimeout);
  ASSERT_TRUE(grid) << "the margins are not all the bar's colour";
  EXPECT_TRUE(grid->ScaledWhole());
  EXPECT_TRUE(grid->AllAre(CellInterior(2, 3), kWhite));
  const std::vector<uint32_t> gridTitle = grid->TitleBar();
  EXPECT_NE(program->Stderr().find("set_app_id(\"" TARNEL_APP_ID "\")"), std::string::npos)
      << "no set_app_id request with the desktop file's name";

  const Area tapped = CellInterior(2, 3);  // player 3, hole 4
  const int x = kLeft + (tapped.left + tapped.right) / 2 * kScale;
  const int y = kTop + (tapped.top + tapped.bottom) / 2 * kScale;
  ASSERT_TRUE(x_->Click(output_, x, y));
  ASSERT_TRUE(
      WaitUntilShown([&](const Panel& panel) { return panel.TitleBar() != gridTitle; }, kAnswerTimeout))
      << "the tap did not open the keypad";
  ASSERT_TRUE(x_->PressKey(output_, "Escape"));
  // Weston draws its pointer from the tapped point down to the right.
  const Area clearOfPointer{tapped.left, tapped.top, (tapped.left + tapped.right) / 2 - 1,
                            (tapped.top + tapped.bottom) / 2 - 1};
  std::optional<Panel> back = WaitUntilShown(
      [&](const Panel& panel) {
        return panel.TitleBar() == gridTitle && panel.AllAre(clearOfPointer, kHighlight);
      },
      kAnswerTimeout);
  EXPECT_TRUE(back) << "the grid did not come back with the cursor on the tapped cell";

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr().find("tarnel:"), std::string::npos) << program->Stderr();
}

// The Wayland screen of our own (TARNEL_HOST=wayland): the grid shows at
// the fit on the panel's real pixels, a key moves the cursor, a tap lands
// on its cell and a score goes in through the keypad; the close asks about
// it; and the compositor's end ends the program within a second with its
// one line, the unsaved round left to the journal.
void EndToEndOnWayland::OurOwnScreensJourney() {
  std::unique_ptr<ChildProcess> program = Start({{"TARNEL_HOST", "wayland"}, {"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(program);
  ASSERT_TRUE(WaitUntilShown([](const Panel& panel) { return panel.AllAre(CellInterior(0, 0), kHighlight); },
                             kStartTimeout))
      << "the grid did not show at scale 3 from (0, 240); the program "
      << (program->Running() ? "runs" : "ended") << "\n"
      << program->Stderr().substr(0, 2000);
  ASSERT_TRUE(x_->MovePointer(output_, kPanelWidth - 1, kPanelHeight - 1));
  std::optional<Panel> grid = WaitUntilShown(
      [](const Panel& panel) {
        return panel.AllAre(CellInterior(0, 0), kHighlight) && panel.MarginFaults() == 0;
      },
      kAnswerTimeout);
  ASSERT_TRUE(grid) << "the margins are not all the bar's colour";
  EXPECT_TRUE(grid->ScaledWhole());
  EXPECT_TRUE(grid->AllAre(CellInterior(1, 0), kWhite));
  const std::vector<uint32_t> gridTitle = grid->TitleBar();
  const std::string& log = program->Stderr();
  EXPECT_NE(log.find("set_app_id(\"" TARNEL_APP_ID "\")"), std::string::npos) << "no app id";
  EXPECT_NE(log.find("set_title(\"Tarnel\")"), std::string::npos) << "no title";
  EXPECT_NE(log.find("wl_shm@"), std::string::npos) << "not drawn through shared memory";
  EXPECT_EQ(log.find("wl_egl"), std::string::npos) << "drawn through EGL";

  // Two moves, each a frame of its own: the second's buffer (on a
  // compositor that keeps the shown one) holds the first's change too.
  for (int column = 1; column <= 2; ++column) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(x_->PressKey(output_, "Right"));
    ASSERT_TRUE(WaitUntilShown(
        [&](const Panel& panel) {
          for (int other = 0; other < column; ++other)
            if (!panel.AllAre(CellInterior(other, 0), kWhite)) return false;
          return panel.AllAre(CellInterior(column, 0), kHighlight);
        },
        kAnswerTimeout))
        << "Right did not move the cursor, or a buffer kept an old cursor";
  }

  const Area tapped = CellInterior(2, 3);  // player 3, hole 4
  const int x = kLeft + (tapped.left + tapped.right) / 2 * kScale;
  const int y = kTop + (tapped.top + tapped.bottom) / 2 * kScale;
  ASSERT_TRUE(x_->Click(output_, x, y));
  ASSERT_TRUE(
      WaitUntilShown([&](const Panel& panel) { return panel.TitleBar() != gridTitle; }, kAnswerTimeout))
      << "the tap did not open the keypad";
  ASSERT_TRUE(x_->PressKey(output_, "4"));
  ASSERT_TRUE(x_->PressKey(output_, "Return"));
  // The score's ink in the tapped cell, left of the pointer drawn over it.
  const Area clearOfPointer{tapped.left, tapped.top, (tapped.left + tapped.right) / 2 - 1, tapped.bottom};
  auto inked = [&](const Panel& panel) {
    int ink = 0;
    for (int py = clearOfPointer.top; py < clearOfPointer.bottom; ++py)
      for (int px = clearOfPointer.left; px < clearOfPointer.right; ++px) ink += panel.At(px, py) == kBlack;
    return ink;
  };
  std::optional<Panel> scored = WaitUntilShown(
      [&](const Panel& panel) {
        return panel.TitleBar() == gridTitle && panel.At(tapped.left, tapped.top) == kHighlight &&
               inked(panel) > 0;
      },
      kAnswerTimeout);
  ASSERT_TRUE(scored) << "the keypad did not put the score in the tapped cell";
  EXPECT_TRUE(scored->AllAre(CellInterior(1, 0), kWhite)) << "the cursor did not go to the tapped cell";

  // A close from outside with a score unsaved asks first.
  ASSERT_TRUE(program->Signal(SIGTERM));
  ASSERT_TRUE(
      WaitUntilShown([&](const Panel& panel) { return panel.TitleBar() != gridTitle; }, kAnswerTimeout))
      << "the close asked nothing about the unsaved score";
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(program->Running()) << "the close ended the program without its answer";

  // The compositor goes: the program ends within a second, with its line.
  const size_t before = program->Stderr().size();
  weston_.reset();  // once it has ended
  Clock::time_point gone = Clock::now();
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program runs on without its compositor";
  EXPECT_LE(Clock::now() - gone, 1s) << "it took more than a second to end";
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  std::string after = program->Stderr().substr(before);
  std::string ours;
  for (size_t at = after.find("tarnel: "); at != std::string::npos; at = after.find("tarnel: ", at + 1))
    ours += after.substr(at, after.find('\n', at) - at + 1);
  EXPECT_EQ(ours, "tarnel: the Wayland display went away; an unsaved round is kept for the next start\n");
}

// Weston's GL renderer gives each buffer back at once, so the screen draws
// into one buffer again and again; its CPU renderer keeps the shown one
// until the next commit, so the frames go into the two by turns, each
// brought up to date with what the other showed.
TEST_F(EndToEndOnWayland, OurOwnScreenShowsTakesKeysAndTapsAsksAtTheCloseAndEndsWithItsCompositor) {
  OurOwnScreensJourney();
}

class EndToEndOnWaylandCpuRenderer : public EndToEndOnWayland {
 protected:
  WestonServer::Output PanelOutput() const override {
    WestonServer::Output output = kPanel;
    output.pixman = true;
    return output;
  }
};

TEST_F(EndToEndOnWaylandCpuRenderer, OurOwnScreenDrawsIntoTwoBuffersByTurns) { OurOwnScreensJourney(); }

// Without any EGL (no vendor library: SDL 2.26's Wayland driver made no
// window then) the program shows on its own screen all the same, as on a
// system without the GL packages.
TEST_F(EndToEndOnWayland, ShowsWithoutEgl) {
  std::unique_ptr<ChildProcess> program = Start({{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}});
  ASSERT_TRUE(program);
  ASSERT_TRUE(WaitUntilShown([](const Panel& panel) { return panel.AllAre(CellInterior(0, 0), kHighlight); },
                             kStartTimeout))
      << "the grid did not show; the program " << (program->Running() ? "runs" : "ended") << ": "
      << program->Stderr();
  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr(), "");
}

}  // namespace
