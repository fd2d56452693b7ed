// End-to-end journeys of the real program: the built binary in a real SDL
// window on an Xvfb of the test's own, looked at and closed from outside
// the way a desktop does it.
//
// Every test has its own display server, runtime folder and home, so tests
// run side by side and never meet a copy that the user is running.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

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
TEST_F(EndToEndJourney, AWindowSizeTheWindowSystemImposesShowsTheScreenScaledAndCentredAndTapsFollowIt) {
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
    ASSERT_TRUE(StartRound());
    ASSERT_TRUE(x_->ImposeGeometry(window_, c.width, c.height));
    const Area onWindow{c.left, c.top, c.left + 240 * c.scale, c.top + 320 * c.scale};
    std::optional<Image> image;
    std::optional<DeviceScreen> screen;
    auto showsUntil = [&](const std::function<bool(const DeviceScreen&)>& shows) {
      return PollUntil(
          [&] {
            image = x_->Capture(window_);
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
    EXPECT_EQ(PixelsOf(*screen, kTitleBar), gridTitle_);
    EXPECT_TRUE(AllPixelsAre(*screen, kCorner, kWhite));
    EXPECT_TRUE(AllPixelsAre(*screen, tapped, kWhite));

    // The margins first, then the cell: the keypad opens for the cell.
    for (const auto& margin : c.margins) ASSERT_TRUE(Tap({margin[0], margin[1]}));
    const Point cell = CentreOf(tapped);
    ASSERT_TRUE(Tap({c.left + cell.x * c.scale, c.top + cell.y * c.scale}));
    ASSERT_TRUE(showsUntil([&](const DeviceScreen& s) {
      return PixelsOf(s, kTitleBar) != gridTitle_ && CountPixels(s, tapped, kHighlight) == 0;
    })) << "the tap on the scaled cell did not open the keypad";
    EXPECT_EQ(CountOthersOutside(*image, onWindow, kMargin), 0) << "the keypad is not inside the screen";
    ASSERT_TRUE(Press("Escape"));
    ASSERT_TRUE(showsUntil([&](const DeviceScreen& s) {
      return PixelsOf(s, kTitleBar) == gridTitle_ && AllPixelsAre(s, tapped, kHighlight);
    })) << "the grid did not come back with the cursor on the tapped cell";
    EXPECT_TRUE(AllPixelsAre(*screen, kCursorInterior, kWhite)) << "the margin's tap moved the cursor";

    ASSERT_TRUE(CloseWindow(window_));
    ExpectEndsCleanly(*program_, "the close button did not end the program", started_);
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

// ---- A round ----------------------------------------------------------------

// The keyboard all the way: a score typed on the keypad shows in its cell
// and in the OUT total, and Exit, answered No to saving, ends the program.
TEST_F(EndToEndJourney, ScoreTypedOnTheKeypadShowsInTheGridAndExitWithoutSavingEnds) {
  ASSERT_TRUE(StartRound());
  const Area score = CellInterior(1, 1);  // player 2, hole 2
  const Area out = CellInterior(1, kOutRow);
  const std::vector<uint32_t> outBefore = PixelsOf(*grid_, out);
  const int zeroWidth = InkWidth(*grid_, out);
  ASSERT_GT(zeroWidth, 0) << "player 2's OUT shows no 0";

  auto cursorOn = [](int column, int row, int column0, int row0) {
    return [=](const DeviceScreen& screen) {
      return AllPixelsAre(screen, CellInterior(column, row), kHighlight) &&
             AllPixelsAre(screen, CellInterior(column0, row0), kWhite);
    };
  };
  ASSERT_TRUE(Press("Right"));
  ASSERT_TRUE(WaitFor(cursorOn(1, 0, 0, 0))) << "Right did not move the cursor to player 2";
  ASSERT_TRUE(Press("Down"));
  // Player 2's hole 2 is the cursor, and blank: no score yet.
  ASSERT_TRUE(WaitFor(cursorOn(1, 1, 1, 0))) << "Down did not move the cursor to hole 2";
  // Return opens the keypad over the grid, 5 and 7 are typed on it and OK
  // brings the grid back with the cursor where it was and the score in it.
  ASSERT_TRUE(EnterScore({1, 1, "57", false, false}));
  std::optional<DeviceScreen> grid = Now();
  ASSERT_TRUE(grid);
  EXPECT_NE(PixelsOf(*grid, out), outBefore) << "player 2's OUT still shows 0";
  // The only score so far is player 2's OUT as well: the same text in both
  // cells, two digits wide where the 0 was one.
  EXPECT_TRUE(InkOf(*grid, score) == InkOf(*grid, out)) << "the hole and player 2's OUT show different text";
  EXPECT_GT(2 * InkWidth(*grid, score), 3 * zeroWidth) << "the score is not two digits wide";

  // File, down past the separator to Exit.
  ASSERT_TRUE(Press("F1"));
  ASSERT_TRUE(WaitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == 0; }))
      << "F1 did not open the file menu with its first item lit";
  ASSERT_TRUE(Press("Down"));
  ASSERT_TRUE(WaitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == 1; }));
  ASSERT_TRUE(Press("Down"));
  ASSERT_TRUE(WaitFor([](const DeviceScreen& screen) { return LitFileMenuItem(screen) == kFileMenuExit; }))
      << "the second Down did not pass the separator to Exit";
  ASSERT_TRUE(Press("Return"));
  // The question about saving: the menu is gone, the box is active.
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& screen) { return ShowsDialog(screen); }))
      << "Exit asked nothing about the unsaved score";
  ASSERT_TRUE(program_->Running());
  ASSERT_TRUE(Answer(1));  // No
  ExpectEndsCleanly(*program_, "No did not end the program", started_);
}

// Names typed in the names dialog and scores in both halves, saved through
// the Save dialog under a typed path: the file holds exactly the round, and
// Exit then ends the program without a question.
TEST_F(EndToEndJourney, NamesAndScoresOfBothHalvesSavedUnderATypedPathThenExitAsksNothing) {
  const std::string typedPath = documents_ + "/round";  // no extension: the dialog adds ".txt"
  const std::string savedPath = documents_ + "/round.txt";
  ASSERT_TRUE(StartRound());
  for (int column = 0; column < 4; ++column)
    ASSERT_EQ(CountInk(*grid_, HeaderInterior(column)), 0)
        << "player " << column + 1 << " has a name already";

  // Tools, Up from the first item round to the names.
  ASSERT_TRUE(OpenDialog("F2", LitToolsMenuItem, {"Up"}, kToolsMenuNames))
      << "名前入力 did not open the names dialog";
  ASSERT_TRUE(Type("Ann"));
  ASSERT_TRUE(PressAndSeeChange([&] { return Press("Tab"); }, "move the focus to the second name with Tab"));
  ASSERT_TRUE(Type("Bob"));
  ASSERT_TRUE(Press("F1"));  // OK
  std::optional<DeviceScreen> grid = WaitFor([&](const DeviceScreen& screen) {
    return ShowsGrid(screen) && CountInk(screen, HeaderInterior(0)) > 0;
  });
  ASSERT_TRUE(grid) << "OK did not bring the grid back with player 1's name";
  EXPECT_GT(CountInk(*grid, HeaderInterior(1)), 0) << "player 2 has no name";
  EXPECT_FALSE(InkOf(*grid, HeaderInterior(0)) == InkOf(*grid, HeaderInterior(1)))
      << "players 1 and 2 show the same name";
  EXPECT_EQ(CountInk(*grid, HeaderInterior(2)), 0) << "player 3 has a name";
  EXPECT_EQ(CountInk(*grid, HeaderInterior(3)), 0) << "player 4 has a name";

  // The front nine: player 1's hole 1 is 4, player 2's hole 2 is 57.
  ASSERT_TRUE(EnterScore({0, 0, "4", false, false}));
  ASSERT_TRUE(Press("Right"));
  ASSERT_TRUE(Press("Down"));
  ASSERT_TRUE(WaitFor([](const DeviceScreen& screen) {
    const Area left = CellInterior(0, 0);
    return AllPixelsAre(screen, CellInterior(1, 1), kHighlight) && screen.At(left.left, left.top) == kWhite;
  })) << "the cursor did not come to player 2's hole 2";
  ASSERT_TRUE(EnterScore({1, 1, "57", false, false}));

  // OUT/IN: the back nine, where neither score is, under the same cursor.
  ASSERT_TRUE(OpenMenu("F2", LitToolsMenuItem, {"Down"}, kToolsMenuOutIn));
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& screen) {
    return ShowsGrid(screen) && CountInk(screen, CellInterior(0, 0)) == 0 &&
           AllPixelsAre(screen, CellInterior(1, 1), kHighlight);
  })) << "OUT/IN did not show the back nine with the cursor on player 2's second row";

  // Player 4's hole 12 is 3.
  ASSERT_TRUE(Press("Right"));
  ASSERT_TRUE(Press("Right"));
  ASSERT_TRUE(Press("Down"));
  ASSERT_TRUE(WaitFor([](const DeviceScreen& screen) {
    return AllPixelsAre(screen, CellInterior(3, 2), kHighlight) &&
           AllPixelsAre(screen, CellInterior(1, 1), kWhite);
  })) << "the cursor did not come to player 4's hole 12";
  ASSERT_TRUE(EnterScore({3, 2, "3", false, false}));

  // Save As, under a typed path in place of the offered name.
  ASSERT_TRUE(OpenDialog("F1", LitFileMenuItem, {"Down"}, kFileMenuSaveAs))
      << "名前をつけて保存 did not open the Save dialog";
  ASSERT_TRUE(Type(typedPath));
  ASSERT_TRUE(Press("F1"));  // 保存
  std::optional<std::string> saved = WaitForWrittenFile(savedPath);
  ASSERT_TRUE(saved) << savedPath << " was not written";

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
  EXPECT_EQ(Documents(), std::vector<std::string>{"round.txt"})
      << "the folder holds more than the saved file";

  // The grid is back, and Exit, with the round saved, asks nothing.
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& screen) { return ShowsGrid(screen); }))
      << "the grid did not come back after saving";
  ASSERT_TRUE(OpenMenu("F1", LitFileMenuItem, {"Up"}, kFileMenuExit));
  ASSERT_TRUE(Press("Return"));
  ExpectEndsCleanly(*program_, "Exit did not end the program", started_);
}

// ---- Single instance ------------------------------------------------------

TEST_F(EndToEndOnDisplay, SecondStartRaisesTheFirstCopyAndEndsWithoutAWindow) {
  std::unique_ptr<ChildProcess> first = Start();
  ASSERT_TRUE(first);
  XWindowId window = WaitForWindow(*first);
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(ExpectSecondStartRaises(window));
  EXPECT_TRUE(first->Running());
}

// A stylus tap on the window while another window has the focus is taken
// at once: the press comes right behind the focus it gives the window,
// which SDL by its own default drops as "the click that activated".
TEST_F(EndToEndJourney, ATapThatFocusesTheWindowIsTaken) {
  ASSERT_TRUE(StartRound());
  std::optional<WindowGeometry> geometry = x_->Geometry(window_);
  ASSERT_TRUE(geometry);
  std::optional<XWindowId> other = x_->MapOwnWindow({geometry->x + geometry->width, 0, 50, 50, true});
  ASSERT_TRUE(other);

  // Each tap opens the keypad for its cell; the focus goes away before it.
  for (const Area& cell : {CellInterior(1, 2), CellInterior(3, 7)}) {
    ASSERT_TRUE(Press("space", *other));
    ASSERT_TRUE(Tap(CentreOf(cell)));
    ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return PixelsOf(s, kTitleBar) != gridTitle_; }))
        << "the tap that gave the window the focus opened no keypad";
    ASSERT_TRUE(Press("Escape"));
    EXPECT_TRUE(WaitFor([&](const DeviceScreen& s) {
      return PixelsOf(s, kTitleBar) == gridTitle_ && AllPixelsAre(s, cell, kHighlight);
    })) << "the grid did not come back with the cursor on the tapped cell";
  }
  EXPECT_TRUE(program_->Running());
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
  std::optional<Shown> shown = StartShown();
  ASSERT_TRUE(shown);
  std::unique_ptr<ChildProcess>& program = shown->program;
  x_.reset();  // this test's own connection first: Xlib would end the test with it
  server_.reset();
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(1)) << Describe(*status);
  EXPECT_EQ(program->Stderr(), "tarnel: the connection to the X display was lost\n");
}

// ---- Idle -----------------------------------------------------------------

TEST_F(EndToEndOnDisplay, ShownWindowUsesNoCpuWhileIdle) {
  std::optional<Shown> shown = StartShown();
  ASSERT_TRUE(shown);
  std::unique_ptr<ChildProcess>& program = shown->program;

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
