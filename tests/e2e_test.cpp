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
    std::optional<Shown> shown = StartShown();
    ASSERT_TRUE(shown);
    std::unique_ptr<ChildProcess>& program = shown->program;
    const XWindowId window = shown->window;
    std::optional<DeviceScreen>& asked = shown->grid;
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
    std::optional<Shown> shown = StartShown();
    ASSERT_TRUE(shown);
    std::unique_ptr<ChildProcess>& program = shown->program;
    const XWindowId window = shown->window;
    std::optional<DeviceScreen>& grid = shown->grid;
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
  std::optional<Shown> shown = StartShown();
  ASSERT_TRUE(shown);
  std::unique_ptr<ChildProcess>& program = shown->program;
  const XWindowId window = shown->window;
  std::optional<DeviceScreen>& grid = shown->grid;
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

  std::optional<Shown> shown = StartShown({{"TARNEL_DOCUMENTS", documents}});
  ASSERT_TRUE(shown);
  std::unique_ptr<ChildProcess>& program = shown->program;
  const XWindowId window = shown->window;
  std::optional<DeviceScreen>& grid = shown->grid;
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
  ASSERT_TRUE(IsAbove(*cover, window)) << "the covering window is not on top of the program";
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

  EXPECT_TRUE(PollUntil([&] { return IsAbove(window, *cover); }, kExitTimeout))
      << "the first copy was not raised";
  EXPECT_EQ(x_->TakeCreatedWindows(), std::vector<XWindowId>{}) << "the second copy made a window";
  EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{window});
  EXPECT_TRUE(first->Running());
}

// A stylus tap on the window while another window has the focus is taken
// at once: the press comes right behind the focus it gives the window,
// which SDL by its own default drops as "the click that activated".
TEST_F(EndToEndOnDisplay, ATapThatFocusesTheWindowIsTaken) {
  std::optional<Shown> shown = StartShown();
  ASSERT_TRUE(shown);
  std::unique_ptr<ChildProcess>& program = shown->program;
  const XWindowId window = shown->window;
  std::optional<DeviceScreen>& grid = shown->grid;
  const Area titleBar{0, 0, grid->width(), kTitleBarHeight};
  const std::vector<uint32_t> gridTitle = PixelsOf(*grid, titleBar);
  std::optional<WindowGeometry> geometry = x_->Geometry(window);
  ASSERT_TRUE(geometry);
  std::optional<XWindowId> other = x_->MapOwnWindow({geometry->x + geometry->width, 0, 50, 50, true});
  ASSERT_TRUE(other);

  // Each tap opens the keypad for its cell; the focus goes away before it.
  for (const Area& cell : {CellInterior(1, 2), CellInterior(3, 7)}) {
    ASSERT_TRUE(x_->PressKey(*other, "space"));
    ASSERT_TRUE(x_->Click(window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    ASSERT_TRUE(WaitUntilShown(
        window, 1, [&](const DeviceScreen& s) { return PixelsOf(s, titleBar) != gridTitle; }, kAnswerTimeout))
        << "the tap that gave the window the focus opened no keypad";
    ASSERT_TRUE(x_->PressKey(window, "Escape"));
    EXPECT_TRUE(WaitUntilShown(
        window, 1,
        [&](const DeviceScreen& s) {
          return PixelsOf(s, titleBar) == gridTitle && AllPixelsAre(s, cell, kHighlight);
        },
        kAnswerTimeout))
        << "the grid did not come back with the cursor on the tapped cell";
  }
  EXPECT_TRUE(program->Running());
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
