// Whole journeys of the real program through a round: the built binary in
// a real SDL window on an Xvfb of the test's own, typed on, tapped, turned
// and closed the way a user and a desktop do it.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

constexpr int kPortraitWidth = 240, kPortraitHeight = 320;

// The centre of a keypad key: the digits 1 to 9 in rows of three, then 0
// and C; the keypad's client area starts below the title bar.
struct Point {
  int x, y;
};
Point KeypadKey(char key) {
  static const int kColumnX[] = {15, 53, 90};
  static const int kRowY[] = {21, 45, 69, 93};
  int index = key == '0' ? 9 : key == 'C' ? 10 : key - '1';
  int left = kColumnX[index % 3] * 6 / 4, top = kRowY[index / 3] * 12 / 8;
  return {left + 35 * 6 / 4 / 2, kTitleBarHeight + top + 18 * 12 / 8 / 2};
}

Point CentreOf(const Area& area) { return {(area.left + area.right) / 2, (area.top + area.bottom) / 2}; }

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

  // Starts the program and waits for its grid.
  testing::AssertionResult StartRound() {
    started_ = Clock::now();
    std::optional<Shown> shown = StartShown({{"TARNEL_DOCUMENTS", documents_}});
    if (!shown) return testing::AssertionFailure() << "the program did not come up and rest with its grid";
    program_ = std::move(shown->program);
    window_ = shown->window;
    gridTitle_ = PixelsOf(*shown->grid, kTitleBar);
    return testing::AssertionSuccess();
  }

  std::optional<DeviceScreen> WaitFor(const std::function<bool(const DeviceScreen&)>& shows,
                                      XWindowId window = 0) {
    return WaitUntilShown(window ? window : window_, 1, shows, kAnswerTimeout);
  }
  std::optional<DeviceScreen> Now() {
    return WaitFor([](const DeviceScreen&) { return true; });
  }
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
  std::vector<uint32_t> gridTitle_;
  Clock::time_point started_;
};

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

  std::optional<WindowGeometry> geometry = x_->Geometry(window_);
  ASSERT_TRUE(geometry);
  std::optional<XWindowId> cover = x_->MapOwnWindow(*geometry);
  ASSERT_TRUE(cover);
  ASSERT_TRUE(IsAbove(*cover, window_)) << "the covering window is not on top of the program";
  x_->WatchCreatedWindows();

  Clock::time_point secondStarted = Clock::now();
  std::unique_ptr<ChildProcess> second = Start({{"TARNEL_DOCUMENTS", documents_}});
  ASSERT_TRUE(second);
  std::optional<ExitStatus> status = second->WaitForExit(kExitTimeout);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - secondStarted);
  ASSERT_TRUE(status) << "the second copy did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_LT(took, kQuickEnd);
  EXPECT_EQ(second->Stderr(), "");

  EXPECT_TRUE(PollUntil([&] { return IsAbove(window_, *cover); }, kExitTimeout))
      << "the first copy was not raised";
  EXPECT_EQ(x_->TakeCreatedWindows(), std::vector<XWindowId>{}) << "the second copy made a window";
  EXPECT_EQ(x_->FindWindowsByClass(kWindowClass), std::vector<XWindowId>{window_});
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

// The close button and SIGTERM: with nothing to save the program ends; with
// an unsaved score they ask "終了の前に保存しますか？" first, No ends the
// program and Cancel keeps it running.
TEST_F(EndToEndJourney, ACloseFromOutsideAsksAboutUnsavedScoresOnly) {
  enum class Reply { None, No, Cancel };
  struct Case {
    const char* name;
    bool bySignal;  // SIGTERM, else the close button
    bool scoreEntered;
    Reply reply;
  };
  const Case cases[] = {
      {"the close button, nothing to save", false, false, Reply::None},
      {"the close button, answered No", false, true, Reply::No},
      {"the close button, answered Cancel", false, true, Reply::Cancel},
      {"SIGTERM, nothing to save", true, false, Reply::None},
      {"SIGTERM, answered No", true, true, Reply::No},
      {"SIGTERM, answered Cancel", true, true, Reply::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartRound());
    if (c.scoreEntered) {
      ASSERT_TRUE(EnterScore({1, 2, "4", true, false}));
    }
    auto close = [&] { return c.bySignal ? program_->Signal(SIGTERM) : CloseWindow(window_); };
    ASSERT_TRUE(close());
    if (c.reply == Reply::None) {
      ExpectEndsCleanly(*program_, "the close did not end the program", started_);
      continue;
    }
    ASSERT_TRUE(Answer(c.reply == Reply::No ? 1 : 2));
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
