// Whole journeys of the real program through a round: the built binary in
// a real SDL window on an Xvfb of the test's own, typed on, tapped, turned
// and closed the way a user and a desktop do it.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

// ---- A whole round ------------------------------------------------------------

// Four names and scores for every player in both halves, entered with keys
// and taps mixed, the screen turned once with each dialog open, then saved
// under a typed path: the file holds exactly the round, and Exit asks
// nothing.
TEST_F(EndToEndJourney, AFullRoundOfKeysAndTapsTurnedInEveryDialogSavesExactlyTheRound) {
  ASSERT_TRUE(StartRound());

  // The names, turned with the dialog open after the first two.
  ASSERT_TRUE(OpenDialog("F2", LitToolsMenuItem, {"Up"}, kToolsMenuNames));
  ASSERT_TRUE(Type("Ann"));
  ASSERT_TRUE(PressAndSeeChange([&] { return Press("Tab"); }, "press Tab"));
  ASSERT_TRUE(Type("Bob"));
  ASSERT_TRUE(TurnAndTurnBack("the names dialog"));
  ASSERT_TRUE(PressAndSeeChange([&] { return Press("Tab"); }, "press Tab"));
  ASSERT_TRUE(Type("Cy"));
  ASSERT_TRUE(PressAndSeeChange([&] { return Press("Tab"); }, "press Tab"));
  ASSERT_TRUE(Type("Dee"));
  ASSERT_TRUE(Press("F1"));  // OK
  std::optional<DeviceScreen> grid =
      WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s) && CountInk(s, HeaderInterior(3)) > 0; });
  ASSERT_TRUE(grid) << "OK did not bring the grid back with player 4's name";
  for (int column = 0; column < 3; ++column)
    EXPECT_GT(CountInk(*grid, HeaderInterior(column)), 0) << "player " << column + 1 << " has no name";

  // Every cell of both halves, row by row: by a tap on the cell or by the
  // arrows and Return, the digits by taps on the keypad's keys or typed,
  // the screen turned once with the keypad open.
  int scores[4][18] = {};  // player, hole
  auto entries = [&](int half) {
    std::vector<Entry> list;
    for (int row = 0; row < 9; ++row)
      for (int column = 0; column < 4; ++column) {
        int score = 3 + (row * 4 + column * 3 + half) % 5;
        if ((row + column + half) % 7 == 0) score += 7;  // two digits now and then
        scores[column][half * 9 + row] = score;
        list.push_back({column, row, std::to_string(score), (row + column) % 2 == 0,
                        (row * 4 + column) % 3 == 0, half == 0 && row == 0 && column == 1});
      }
    return list;
  };
  for (const Entry& e : entries(0)) {
    SCOPED_TRACE("front nine, player " + std::to_string(e.column + 1) + " hole " + std::to_string(e.row + 1));
    ASSERT_TRUE(EnterScore(e));
  }

  // OUT/IN: the back nine, under the same cursor.
  ASSERT_TRUE(OpenMenu("F2", LitToolsMenuItem, {"Down"}, kToolsMenuOutIn));
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) {
    return ShowsGrid(s) && CursorOn(s, 3, 8) && CountInk(s, CellInterior(3, 8)) == 0 &&
           CountInk(s, CellInterior(0, 0)) == 0;
  })) << "OUT/IN did not show the back nine, blank, under the same cursor";
  for (const Entry& e : entries(1)) {
    SCOPED_TRACE("back nine, player " + std::to_string(e.column + 1) + " hole " + std::to_string(e.row + 10));
    ASSERT_TRUE(EnterScore(e));
  }

  // The About box, turned, closed by a tap on its caption's OK.
  ASSERT_TRUE(OpenDialog("F2", LitToolsMenuItem, {}, 0));
  ASSERT_TRUE(TurnAndTurnBack("the About box"));
  ASSERT_TRUE(Tap({230, 13}));
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s); })) << "the About box did not close";

  // Save As under a typed path, turned with the path typed.
  ASSERT_TRUE(OpenDialog("F1", LitFileMenuItem, {"Down"}, kFileMenuSaveAs));
  ASSERT_TRUE(Type(documents_ + "/round"));
  ASSERT_TRUE(TurnAndTurnBack("the Save dialog"));
  ASSERT_TRUE(Press("F1"));  // 保存
  const std::string savedPath = documents_ + "/round.txt";
  std::optional<std::string> saved = WaitForWrittenFile(savedPath);
  ASSERT_TRUE(saved) << savedPath << " was not written";
  // The names, a line a hole, then OUT, IN and TOTAL, each line ending in
  // CR LF.
  std::string expected = "Ann,Bob,Cy,Dee\r\n";
  int out[4] = {}, in[4] = {};
  for (int hole = 0; hole < 18; ++hole)
    for (int player = 0; player < 4; ++player) {
      expected += std::to_string(scores[player][hole]) + (player < 3 ? "," : "\r\n");
      (hole < 9 ? out : in)[player] += scores[player][hole];
    }
  for (const int* sums : {out, in})
    for (int player = 0; player < 4; ++player)
      expected += std::to_string(sums[player]) + (player < 3 ? "," : "\r\n");
  for (int player = 0; player < 4; ++player)
    expected += std::to_string(out[player] + in[player]) + (player < 3 ? "," : "\r\n");
  EXPECT_EQ(*saved, expected);
  EXPECT_EQ(Documents(), std::vector<std::string>{"round.txt"});

  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s); })) << "no grid after saving";
  ASSERT_TRUE(OpenMenu("F1", LitFileMenuItem, {"Up"}, kFileMenuExit));
  ASSERT_TRUE(Press("Return"));
  ExpectEndsCleanly(*program_, "Exit after saving did not end the program", started_);
}

// ---- A second start -----------------------------------------------------------

// A second start while the keypad is open brings the running copy, keypad
// and all, to the front and ends at once without a window of its own.
TEST_F(EndToEndJourney, ASecondStartWithTheKeypadOpenRaisesItAndEndsWithoutAWindow) {
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); }))
      << "Return did not open the keypad";
  ASSERT_TRUE(PressAndSeeChange([&] { return Press("6"); }, "type 6"));
  std::optional<DeviceScreen> keypad = Now();
  ASSERT_TRUE(keypad);

  ASSERT_NO_FATAL_FAILURE(ExpectSecondStartRaises(window_, {{"TARNEL_DOCUMENTS", documents_}}));
  // Captured without touching it: the raise alone brought it up, the
  // keypad still open with its 6, once the program has drawn again what
  // the covering window had hidden (the server keeps no copy of it).
  EXPECT_TRUE(PollUntil(
      [&] {
        std::optional<Image> raised = x_->Capture(window_);
        return raised && raised->pixels == keypad->image.pixels;
      },
      kAnswerTimeout))
      << "the raised copy does not show the keypad as it was";

  // The keypad still takes keys; cancelled, nothing is left to save.
  ASSERT_TRUE(Press("Escape"));
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) {
    return ShowsGrid(s) && CursorOn(s, 0, 0) && CountInk(s, CellInterior(0, 0)) == 0;
  })) << "Escape did not bring the grid back without a score";
  ASSERT_TRUE(CloseWindow(window_));
  ExpectEndsCleanly(*program_, "the close button did not end the program", started_);
}

// ---- Closing with and without unsaved scores ------------------------------------

// The close button, SIGTERM and a window destroyed by another client
// (`xdotool windowclose`): with nothing to save the program ends; with an
// unsaved score they ask "終了の前に保存しますか？" first (in a new window
// where the program's own is gone), No ends the program and Cancel keeps
// it running.
TEST_F(EndToEndJourney, ACloseFromOutsideAsksAboutUnsavedScoresOnly) {
  enum class Close { Button, Signal, Destroy };
  enum class Reply { None, No, Cancel };
  struct Case {
    const char* name;
    Close by;
    bool scoreEntered;
    Reply reply;
  };
  const Case cases[] = {
      {"the close button, nothing to save", Close::Button, false, Reply::None},
      {"the close button, answered No", Close::Button, true, Reply::No},
      {"the close button, answered Cancel", Close::Button, true, Reply::Cancel},
      {"SIGTERM, nothing to save", Close::Signal, false, Reply::None},
      {"SIGTERM, answered No", Close::Signal, true, Reply::No},
      {"SIGTERM, answered Cancel", Close::Signal, true, Reply::Cancel},
      {"destroyed by another client, nothing to save", Close::Destroy, false, Reply::None},
      {"destroyed by another client, answered No", Close::Destroy, true, Reply::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartRound());
    if (c.scoreEntered) {
      ASSERT_TRUE(EnterScore({1, 2, "4", true, false}));
    }
    auto close = [&] {
      switch (c.by) {
        case Close::Button: return CloseWindow(window_);
        case Close::Signal: return program_->Signal(SIGTERM);
        case Close::Destroy: return x_->DestroyWindow(window_);
      }
      return false;
    };
    ASSERT_TRUE(close());
    if (c.reply == Reply::None) {
      ExpectEndsCleanly(*program_, "the close did not end the program", started_);
      continue;
    }
    // The window the question comes up in: a new one when the program's
    // own was destroyed.
    XWindowId asking = window_;
    if (c.by == Close::Destroy) {
      asking = WaitForWindow(*program_, window_);
      ASSERT_NE(asking, 0u) << "no window came back with the question";
    }
    ASSERT_TRUE(Answer(c.reply == Reply::No ? 1 : 2, asking));
    if (c.reply == Reply::Cancel) {
      ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) {
        return ShowsGrid(s) && CursorOn(s, 1, 2) && CountInk(s, CellInterior(1, 2)) > 0;
      })) << "Cancel did not bring the grid back with the score";
      EXPECT_TRUE(program_->Running());
      EXPECT_EQ(Documents(), std::vector<std::string>{});
      // Still unsaved: the next close asks again, and No ends it.
      ASSERT_TRUE(close());
      ASSERT_TRUE(Answer(1));
    }
    ExpectEndsCleanly(*program_, "No did not end the program", started_);
    EXPECT_EQ(Documents(), std::vector<std::string>{});
  }
}

// ---- A failed save ----------------------------------------------------------------

// A save into a folder that is not there says so in a box, writes nothing
// and leaves the round unsaved: Exit still asks about saving.
TEST_F(EndToEndJourney, ASaveIntoAMissingFolderSaysSoAndExitStillAsksAboutSaving) {
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(EnterScore({0, 0, "5", false, false}));
  ASSERT_TRUE(OpenDialog("F1", LitFileMenuItem, {"Down"}, kFileMenuSaveAs));
  std::optional<DeviceScreen> saveDialog = Now();
  ASSERT_TRUE(saveDialog);
  ASSERT_TRUE(Type(documents_ + "/missing/round"));
  std::optional<DeviceScreen> typed = Now();
  ASSERT_TRUE(typed);
  ASSERT_TRUE(Press("F1"));  // 保存
  // The box 保存できません: a caption of its own, over what was there.
  std::optional<DeviceScreen> box = WaitFor([&](const DeviceScreen& s) {
    return ShowsDialog(s) && PixelsOf(s, kTitleBar) != PixelsOf(*saveDialog, kTitleBar);
  });
  ASSERT_TRUE(box) << "no box said the save failed";
  EXPECT_NE(PixelsOf(*box, kMainArea), PixelsOf(*typed, kMainArea)) << "the box shows nothing of its own";
  EXPECT_EQ(Documents(), std::vector<std::string>{}) << "the failed save wrote something";

  ASSERT_TRUE(Press("Return"));  // OK
  ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s) && CursorOn(s, 0, 0); }))
      << "OK on the box did not bring the grid back";
  // Still unsaved: Exit asks, in a box of another caption than the failure's.
  ASSERT_TRUE(OpenMenu("F1", LitFileMenuItem, {"Up"}, kFileMenuExit));
  ASSERT_TRUE(Press("Return"));
  std::optional<DeviceScreen> question = WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); });
  ASSERT_TRUE(question) << "Exit asked nothing about the unsaved round";
  EXPECT_NE(PixelsOf(*question, kTitleBar), PixelsOf(*box, kTitleBar)) << "the failure's box is back";
  ASSERT_TRUE(Answer(1));
  ExpectEndsCleanly(*program_, "No did not end the program", started_);
  EXPECT_EQ(Documents(), std::vector<std::string>{});
}

}  // namespace
