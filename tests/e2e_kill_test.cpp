// The unsaved round against SIGKILL: the built program in a real window on
// an Xvfb of the test's own, a round entered by keys and taps and the
// program killed at random moments, each kill followed by a start in the
// same folders, which must show the round as the test last entered it or
// as it was one change before; and a kill at the very rename that puts a
// new journal in place, after which the previous journal holds.
//
// What each state of the round looks like comes from a rehearsal: a second
// copy of the program, on a display and in folders of its own, that is
// never killed, takes every action first, and whose grid after each change
// is the picture the killed copy's starts are compared with, pixel for
// pixel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

using Picture = std::vector<uint32_t>;  // a whole window's pixels

// What the score file holds of a round.
struct Round {
  std::array<std::string, 4> names;
  std::array<std::array<int, 18>, 4> scores{};  // player, hole

  bool operator==(const Round&) const = default;
};

// The bytes Save As writes for `round`: the names, a line a hole, then OUT,
// IN and TOTAL, each line ending in CR LF (names of letters only, which
// need no quotes).
std::string ScoreFileOf(const Round& round) {
  std::string bytes =
      round.names[0] + "," + round.names[1] + "," + round.names[2] + "," + round.names[3] + "\r\n";
  std::array<int, 4> out{}, in{};
  for (int hole = 0; hole < 18; ++hole)
    for (int player = 0; player < 4; ++player) {
      bytes += std::to_string(round.scores[player][hole]) + (player < 3 ? "," : "\r\n");
      (hole < 9 ? out : in)[player] += round.scores[player][hole];
    }
  for (const auto& sums : {out, in})
    for (int player = 0; player < 4; ++player)
      bytes += std::to_string(sums[player]) + (player < 3 ? "," : "\r\n");
  for (int player = 0; player < 4; ++player)
    bytes += std::to_string(out[player] + in[player]) + (player < 3 ? "," : "\r\n");
  return bytes;
}

// One key or tap of an action.
struct Step {
  std::string key;           // a keysym, or empty for a tap
  Point at{};                // where a tap lands
  int entered = -1;          // the state of the round this step makes (0 until rehearsed), or -1
  bool opensDialog = false;  // a tap that moves the cursor, a state of its own, and opens the keypad
};

// An action of the user's: the steps from one state of the round to the
// next, the cursor moved by a tap on the way.
struct Action {
  std::string name;
  std::vector<Step> steps;
  int to = 0;  // the state it ends in
};

// A state of the round: the rehearsal's grid showing it, and what a save
// of it writes.
struct RoundState {
  Picture grid;
  Round round;
};

class EndToEndKills : public EndToEndJourney {
 protected:
  void SetUp() override {
    rehearsalRuntime_ = MakePrivateFolder("rehearsal-run");
    rehearsalState_ = MakePrivateFolder("rehearsal-state");
    ASSERT_FALSE(rehearsalRuntime_.empty() || rehearsalState_.empty()) << "cannot make the state folders";
    ASSERT_NO_FATAL_FAILURE(EndToEndJourney::SetUp());
  }

  void TearDown() override {
    rehearsal_.reset();
    rehearsalX_.reset();
    rehearsalServer_.reset();
    EndToEndJourney::TearDown();
    std::error_code ignored;
    for (const std::string& folder : {rehearsalRuntime_, rehearsalState_})
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  // The names in the state folder that the journal's writes leave behind
  // when a kill comes between the new file and its rename.
  std::vector<std::string> JournalTemporaries() const {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(StateFolder(), error))
      if (entry.path().filename().string().starts_with(".journal.")) left.push_back(entry.path().filename());
    return left;
  }

  // ---- The rehearsal --------------------------------------------------------

  // Starts the rehearsal's copy on a display of its own, in folders of its
  // own, and takes the empty card's picture as state 0.
  testing::AssertionResult StartRehearsal() {
    std::string error;
    rehearsalServer_ = XvfbServer::Start(&error);
    if (!rehearsalServer_) return testing::AssertionFailure() << error;
    rehearsalX_ = X11Client::Connect(rehearsalServer_->display(), &error);
    if (!rehearsalX_) return testing::AssertionFailure() << error;
    rehearsal_ = Start({{"DISPLAY", rehearsalServer_->display()},
                        {"XDG_RUNTIME_DIR", rehearsalRuntime_},
                        {"XDG_STATE_HOME", rehearsalState_},
                        {"TARNEL_DOCUMENTS", documents_}});
    if (!rehearsal_) return testing::AssertionFailure() << "the rehearsal did not start";
    return OnRehearsal([&]() -> testing::AssertionResult {
      window_ = WaitForWindow(*rehearsal_);
      if (!window_) return testing::AssertionFailure() << "the rehearsal has no window";
      std::optional<DeviceScreen> grid = WaitForPicture(window_, 1);
      if (!grid || !WaitUntilQuiet(rehearsal_->pid(), std::chrono::milliseconds(200), kStartTimeout))
        return testing::AssertionFailure() << "the rehearsal did not come up and rest";
      states_.push_back({grid->image.pixels, Round{}});
      cursor_ = {0, 0};
      return testing::AssertionSuccess();
    });
  }

  // Runs `act` with the rehearsal's display and window as the fixture's own.
  template <typename Act>
  testing::AssertionResult OnRehearsal(Act act) {
    std::swap(x_, rehearsalX_);
    std::swap(window_, rehearsalWindow_);
    testing::AssertionResult result = act();
    std::swap(x_, rehearsalX_);
    std::swap(window_, rehearsalWindow_);
    return result;
  }

  // The grid once it shows something other than `before` and two captures
  // in a row agree, so that a frame still being drawn is not taken.
  std::optional<DeviceScreen> WaitForNewGrid(const Picture& before) {
    Picture last;
    return WaitFor([&](const DeviceScreen& s) {
      bool settled = ShowsGrid(s) && s.image.pixels != before && s.image.pixels == last;
      last = s.image.pixels;
      return settled;
    });
  }

  bool Send(const Step& step) { return step.key.empty() ? Tap(step.at) : Press(step.key.c_str()); }

  // The rehearsal takes the action's steps in order; each step that
  // changes the round adds the state it makes, with the grid that shows it.
  // A tap that moves the cursor opens the keypad at once, so the rehearsal
  // cancels the keypad to see the grid under the moved cursor and taps
  // again (on the cursor's cell now, which changes nothing).
  testing::AssertionResult Rehearse(Action& action, const Round& after) {
    return OnRehearsal([&]() -> testing::AssertionResult {
      for (Step& step : action.steps) {
        if (step.entered < 0) {
          testing::AssertionResult changed = PressAndSeeChange([&] { return Send(step); }, action.name);
          if (!changed) return changed;
          continue;
        }
        const Picture before = states_.back().grid;
        if (!Send(step)) return testing::AssertionFailure() << "cannot send a step of " << action.name;
        if (step.opensDialog) {
          if (!WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); }) || !Press("Escape"))
            return testing::AssertionFailure() << action.name << ": the tap opened no keypad";
        }
        std::optional<DeviceScreen> grid = WaitForNewGrid(before);
        if (!grid) return testing::AssertionFailure() << action.name << " changed nothing on the grid";
        step.entered = static_cast<int>(states_.size());
        states_.push_back({grid->image.pixels, step.opensDialog ? states_.back().round : after});
        if (step.opensDialog &&
            (!Send(step) || !WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); })))
          return testing::AssertionFailure() << action.name << ": the second tap opened no keypad";
      }
      action.to = static_cast<int>(states_.size()) - 1;
      return testing::AssertionSuccess();
    });
  }

  // ---- The actions ------------------------------------------------------------

  static Step Key(const std::string& key, bool entersState = false) {
    return {key, {}, entersState ? 0 : -1};
  }

  // The digits of a score, typed or tapped on the keypad's keys.
  static void AddDigits(std::vector<Step>& steps, const std::string& digits, bool byTap) {
    for (char digit : digits)
      steps.push_back(byTap ? Step{"", KeypadKey(digit)} : Key(std::string(1, digit)));
  }

  // The next action of the round, chosen by `random` from what the round
  // is now; the first one stores a score, so that the round is modified
  // (names alone do not modify it) and every later change is kept. The
  // round after it goes into `after`.
  Action ChooseAction(std::mt19937& random, Round* after) {
    *after = states_.back().round;
    Action action;
    const int roll = static_cast<int>(random() % 100);
    const bool first = states_.size() == 1;
    int player = -1;
    for (int p = 0; p < 4 && player < 0; ++p)
      if (after->names[p].empty()) player = p;
    if (!first && roll < 35) {
      static const char* const kArrows[] = {"Up", "Down", "Left", "Right"};
      const std::string arrow = kArrows[random() % 4];
      action.name = "the arrow " + arrow;
      action.steps.push_back(Key(arrow, true));
      // The cursor wraps around the nine rows of four players.
      int cell = cursor_.second * 4 + cursor_.first;
      if (arrow == "Left") cell = (cell + 35) % 36;
      if (arrow == "Right") cell = (cell + 1) % 36;
      if (arrow == "Up") cell = (cell + 32) % 36;
      if (arrow == "Down") cell = (cell + 4) % 36;
      cursor_ = {cell % 4, cell / 4};
      return action;
    }
    if (!first && roll < 43) {
      action.name = "OUT/IN";
      action.steps = {Key("F2"), Key("Down"), Key("Return", true)};
      frontNine_ = !frontNine_;
      return action;
    }
    if (!first && roll < 52 && player >= 0) {
      // A name of two or three letters into an empty field, the fields
      // before it passed with Tab.
      std::string name;
      for (int i = 0, length = 2 + static_cast<int>(random() % 2); i < length; ++i)
        name += static_cast<char>('a' + random() % 26);
      action.name = "the name \"" + name + "\" of player " + std::to_string(player + 1);
      action.steps = {Key("F2"), Key("Up"), Key("Return")};
      for (int i = 0; i < player; ++i) action.steps.push_back(Key("Tab"));
      for (char letter : name) action.steps.push_back(Key(std::string(1, letter)));
      action.steps.push_back(Key("F1", true));
      after->names[player] = name;
      return action;
    }
    // A score: a tap on a cell (which moves the cursor there) or Return on
    // the cursor's, the digits typed or tapped, then OK.
    const bool byTap = random() % 2 == 0;
    const bool digitsByTap = random() % 2 == 0;
    if (byTap) {
      const std::pair<int, int> cell{static_cast<int>(random() % 4), static_cast<int>(random() % 9)};
      Step tap{"", CentreOf(CellInterior(cell.first, cell.second))};
      if (cell != cursor_) tap.entered = 0, tap.opensDialog = true;
      action.steps.push_back(tap);
      cursor_ = cell;
    } else {
      action.steps.push_back(Key("Return"));
    }
    const int hole = (frontNine_ ? 0 : 9) + cursor_.second;
    int& score = after->scores[cursor_.first][hole];
    int value = score;
    while (value == score) value = 1 + static_cast<int>(random() % 15);
    score = value;
    AddDigits(action.steps, std::to_string(value), digitsByTap);
    action.steps.push_back(Key("F1", true));
    action.name = std::string("the score ") + std::to_string(value) + (byTap ? " by a tap" : " by Return") +
                  " for player " + std::to_string(cursor_.first + 1) + " hole " + std::to_string(hole + 1);
    return action;
  }

  // ---- The killed copy ----------------------------------------------------------

  // Takes the step on the killed copy and waits for what it does: the
  // grid of the state it makes, the keypad of a tap, or any change.
  testing::AssertionResult TakeStep(const Step& step, int* current, const std::string& what) {
    if (step.entered < 0 || step.entered == *current) {
      if (step.opensDialog) {
        if (!Send(step) || !WaitFor([&](const DeviceScreen& s) { return ShowsDialog(s); }))
          return testing::AssertionFailure() << what << ": the tap opened no keypad";
        return testing::AssertionSuccess();
      }
      return PressAndSeeChange([&] { return Send(step); }, what);
    }
    if (!Send(step)) return testing::AssertionFailure() << "cannot send a step of " << what;
    const Picture& expected = states_[step.entered].grid;
    const bool shown = static_cast<bool>(WaitFor([&](const DeviceScreen& s) {
      return step.opensDialog ? ShowsDialog(s) : s.image.pixels == expected;
    }));
    if (!shown) return testing::AssertionFailure() << what << " did not show the rehearsal's grid";
    *current = step.entered;
    return testing::AssertionSuccess();
  }

  // Starts the killed copy again in the same folders: its grid, once it
  // rests, must be the picture of one of `allowed`; answers the state it
  // shows, or -1 with the failure recorded.
  int StartAgainShowing(const std::vector<int>& allowed, const std::string& after) {
    program_ = Start({{"TARNEL_DOCUMENTS", documents_}});
    if (!program_) return -1;
    window_ = WaitForWindow(*program_);
    if (!window_) return -1;
    int shown = -1;
    std::optional<DeviceScreen> screen = WaitUntilShown(
        window_, 1,
        [&](const DeviceScreen& s) {
          for (int state : allowed)
            if (s.image.pixels == states_[state].grid) shown = state;
          return shown >= 0;
        },
        kStartTimeout);
    if (!screen) {
      std::optional<DeviceScreen> now = Now();
      std::string which;
      for (size_t state = 0; now && state < states_.size(); ++state)
        if (now->image.pixels == states_[state].grid) which = " (state " + std::to_string(state) + ")";
      ADD_FAILURE() << "after " << after << ", the start shows none of the states allowed (the last "
                    << allowed.front() << " or the pending " << allowed.back() << ") but something else"
                    << which << "; its stderr: " << program_->Stderr();
      return -1;
    }
    if (!WaitUntilQuiet(program_->pid(), std::chrono::milliseconds(200), kStartTimeout)) {
      ADD_FAILURE() << "the start after " << after << " never rests";
      return -1;
    }
    return shown;
  }

  // The state a start after a kill in `state` shows: the state itself
  // once the round is modified, else the empty card. Until the first
  // score is stored there is nothing to keep, and the program keeps no
  // journal (names alone do not modify the round): the cursor that the
  // first action's tap or arrows moved comes back at its start.
  int Kept(int state) const { return states_[state].round == states_[0].round ? 0 : state; }

  // What a start says: nothing for the empty card, else the one line of
  // the round brought back.
  std::string RestoreLine(int state) const {
    return state == 0 ? "" : "tarnel: the unsaved round was brought back from " + JournalPath() + "\n";
  }

  // Ends the killed copy's run with SIGKILL and checks that it died of it
  // and said nothing but its start's line. The X server destroys a dead
  // client's window only once it has seen the connection close, which on
  // a loaded machine comes after the process is reaped: the next start
  // waits until the window has gone, so that the dead copy's window, still
  // mapped and showing its last picture, is not taken for the new one's.
  testing::AssertionResult Kill(int shownAtStart) {
    if (!program_->Signal(SIGKILL)) return testing::AssertionFailure() << "the program ended before the kill";
    std::optional<ExitStatus> status = program_->WaitForExit(kExitTimeout);
    if (!status || status->exited || status->signal != SIGKILL)
      return testing::AssertionFailure() << "the program did not die of the kill";
    if (program_->Stderr() != RestoreLine(shownAtStart))
      return testing::AssertionFailure() << "the program said: " << program_->Stderr();
    auto windowGone = [&] {
      std::vector<XWindowId> windows = x_->FindWindowsByClass(kWindowClass);
      return std::find(windows.begin(), windows.end(), window_) == windows.end();
    };
    if (!windowGone()) ++windowsOutlivingTheirKill_;
    if (!PollUntil(windowGone, kExitTimeout))
      return testing::AssertionFailure() << "the killed copy's window stays on the display";
    return testing::AssertionSuccess();
  }

  // Takes the action's steps from `begin` up to `end` on the killed copy.
  testing::AssertionResult TakeSteps(const Action& action, size_t begin, size_t end, int* current) {
    for (size_t i = begin; i < end; ++i) {
      testing::AssertionResult taken = TakeStep(action.steps[i], current, action.name);
      if (!taken) return taken;
    }
    return testing::AssertionSuccess();
  }

  // The last start's copy saves its round under documents/round.txt: the
  // file holds exactly the round of `state`, the journal goes, and Exit
  // then ends the program without a question.
  void ExpectSaveWritesTheRound(int state) {
    ASSERT_TRUE(OpenDialog("F1", LitFileMenuItem, {"Down"}, kFileMenuSaveAs));
    ASSERT_TRUE(Type(documents_ + "/round"));
    ASSERT_TRUE(Press("F1"));  // 保存
    const std::string savedPath = documents_ + "/round.txt";
    std::optional<std::string> saved = WaitForWrittenFile(savedPath);
    ASSERT_TRUE(saved) << savedPath << " was not written";
    EXPECT_EQ(*saved, ScoreFileOf(states_[state].round));
    EXPECT_TRUE(PollUntil([&] { return !std::filesystem::exists(JournalPath()); }, kAnswerTimeout))
        << "the journal outlived the save";
    ASSERT_TRUE(WaitFor([&](const DeviceScreen& s) { return ShowsGrid(s); })) << "no grid after saving";
    ASSERT_TRUE(OpenMenu("F1", LitFileMenuItem, {"Up"}, kFileMenuExit));
    ASSERT_TRUE(Press("Return"));
    std::optional<ExitStatus> status = program_->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "Exit after saving did not end the program";
    EXPECT_EQ(*status, ExitedWith(0));
    EXPECT_EQ(Documents(), std::vector<std::string>{"round.txt"});
  }

  std::string rehearsalRuntime_, rehearsalState_;
  std::unique_ptr<XvfbServer> rehearsalServer_;
  std::unique_ptr<X11Client> rehearsalX_;  // declared after its server: ends before it
  std::unique_ptr<ChildProcess> rehearsal_;
  XWindowId rehearsalWindow_ = 0;
  std::vector<RoundState> states_;     // every state the rehearsal went through, in order
  std::pair<int, int> cursor_{0, 0};   // the rehearsal's cursor: column, row
  int windowsOutlivingTheirKill_ = 0;  // kills whose window the display still had at the reap
  bool frontNine_ = true;              // the half the rehearsal shows
};

// Fifty-two kills at random moments of a round entered by arrows, taps on
// cells, Return, the keypad's keys typed or tapped, OK, the names dialog
// and OUT/IN: a kill some milliseconds after an action showed, or right
// after one of its keys. Every start after a kill shows the state the
// round was in when the kill came or, when the kill came right after the
// key that changes it, the state that key makes; the copy then goes on
// from there. After the last start, Save As writes exactly the round.
TEST_F(EndToEndKills, EveryStartAfterAKillShowsTheRoundAsLastEnteredOrOneChangeBefore) {
  constexpr int kKills = 52;
  // A seed of its own every run (gtest's, from the time), unless
  // TARNEL_KILL_SEED gives the one of a run to do again; said at the start
  // (a run that hangs says it too) and with every failure.
  const char* given = std::getenv("TARNEL_KILL_SEED");
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                        : testing::UnitTest::GetInstance()->random_seed() + 20261230u;
  RecordProperty("seed", std::to_string(seed));
  std::printf("the kills' seed: %u (TARNEL_KILL_SEED=%u runs them again)\n", seed, seed);
  std::fflush(stdout);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TARNEL_KILL_SEED=" + std::to_string(seed) +
               " runs it again)");
  std::mt19937 random(seed);
  const Clock::time_point began = Clock::now();

  ASSERT_TRUE(StartRehearsal());
  ASSERT_TRUE(StartRound());
  ASSERT_EQ(grid_->image.pixels, states_[0].grid) << "the two copies show different empty cards";

  std::vector<Action> actions;
  size_t next = 0;  // the action the killed copy takes next
  int current = 0;  // the state the killed copy shows
  int shownAtStart = 0;
  std::map<std::string, int> outcomes;
  auto action = [&](size_t index) -> Action& {
    while (actions.size() <= index) {
      Round after;
      actions.push_back(ChooseAction(random, &after));
      testing::AssertionResult rehearsed = Rehearse(actions.back(), after);
      EXPECT_TRUE(rehearsed);
      if (!rehearsed) throw std::runtime_error("rehearsal");
    }
    return actions[index];
  };

  try {
    for (int kill = 0; kill < kKills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill + 1));
      // Up to two whole actions, then the one the kill comes in.
      for (int whole = static_cast<int>(random() % 3); whole > 0; --whole, ++next) {
        const Action& a = action(next);
        ASSERT_TRUE(TakeSteps(a, 0, a.steps.size(), &current));
      }
      const Action& a = action(next);
      const size_t last = random() % a.steps.size();
      ASSERT_TRUE(TakeSteps(a, 0, last, &current));
      const Step& step = a.steps[last];
      int pending = -1;
      const bool afterShown = random() % 3 == 0;
      if (afterShown) {
        ASSERT_TRUE(TakeStep(step, &current, a.name));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
      } else {
        ASSERT_TRUE(Send(step));
        if (step.entered >= 0 && step.entered != current) pending = step.entered;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
      }
      ASSERT_TRUE(Kill(shownAtStart));
      const std::string after = "a kill " + std::string(afterShown ? "after" : "in") + " step " +
                                std::to_string(last + 1) + " of " + a.name;
      std::vector<int> allowed{Kept(current)};
      if (pending >= 0) allowed.push_back(Kept(pending));
      const int shown = StartAgainShowing(allowed, after);
      ASSERT_GE(shown, 0);
      ++outcomes[shown == allowed.front() ? "the state before" : "the state the key made"];
      current = shownAtStart = shown;
      // Where the copy goes on: after the action when its last state came
      // back, else the action again from its first step.
      if (current == a.to) ++next;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSaveWritesTheRound(current));
  } catch (const std::runtime_error&) {
    FAIL() << "the rehearsal failed";
  }
  EXPECT_EQ(JournalTemporaries(), std::vector<std::string>{}) << "kills left the journal's new files behind";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  RecordProperty("kills", std::to_string(kKills));
  RecordProperty("states", std::to_string(states_.size()));
  RecordProperty("test_ms", std::to_string(took.count()));
  for (const auto& [outcome, count] : outcomes) RecordProperty(outcome.c_str(), std::to_string(count));
  RecordProperty("windows_outliving_their_kill", std::to_string(windowsOutlivingTheirKill_));
  std::printf(
      "%d kills over %zu states in %lld ms: %d came back one change later; %d windows outlived their kill\n",
      kKills, states_.size(), static_cast<long long>(took.count()), outcomes["the state the key made"],
      windowsOutlivingTheirKill_);
}

// ---- A kill at the journal's rename -------------------------------------------

// The program under strace, which kills it with SIGKILL as it enters its
// first rename: the new journal is written and flushed under its
// temporary name, and the rename that would put it in place never runs.
// The calls strace saw go to `log`.
class EndToEndKillAtRename : public EndToEndKills {
 protected:
  void SetUp() override {
    strace_ = testing_support::FindInPath("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    ASSERT_NO_FATAL_FAILURE(EndToEndKills::SetUp());
    log_ = stateHome_ + "-strace.log";
  }
  void TearDown() override {
    EndToEndKills::TearDown();
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
  }

  std::unique_ptr<ChildProcess> StartKilledAtRename() {
    std::map<std::string, std::string> environment = BaseEnvironment();
    environment["TARNEL_DOCUMENTS"] = documents_;
    // The leak check cannot run under ptrace, and a killed run ends before it.
    environment["ASAN_OPTIONS"] +=
        std::string(environment["ASAN_OPTIONS"].empty() ? "" : ":") + "detect_leaks=0";
    SpawnOptions options;
    const std::string calls = "rename,renameat,renameat2";
    options.arguments = {"-f",    "-qq",
                         "-o",    log_,
                         "-e",    "trace=" + calls,
                         "-e",    "inject=" + calls + ":signal=SIGKILL:when=1",
                         kProgram};
    for (const auto& [name, value] : environment) options.environment.push_back(name + "=" + value);
    std::string error;
    std::unique_ptr<ChildProcess> traced = ChildProcess::Spawn(strace_, options, &error);
    EXPECT_TRUE(traced) << error;
    return traced;
  }

  // The program's window shows `picture`, and the program rests.
  bool ShowsAndRests(const Picture& picture) {
    window_ = WaitForWindow(*program_);
    return window_ &&
           WaitUntilShown(
               window_, 1, [&](const DeviceScreen& s) { return s.image.pixels == picture; }, kStartTimeout) &&
           WaitUntilQuiet(program_->pid(), std::chrono::milliseconds(200), kStartTimeout);
  }

  // A start in the same folders, not traced, that shows `picture`.
  bool StartShowing(const Picture& picture) {
    program_ = Start({{"TARNEL_DOCUMENTS", documents_}});
    return program_ && ShowsAndRests(picture);
  }

  // The grid as it is now, once it rests.
  std::optional<Picture> GridNow() {
    Picture last;
    std::optional<DeviceScreen> grid = WaitFor([&](const DeviceScreen& s) {
      bool settled = ShowsGrid(s) && s.image.pixels == last;
      last = s.image.pixels;
      return settled;
    });
    if (!grid) return std::nullopt;
    return grid->image.pixels;
  }

  std::string strace_, log_;
};

// Each kind of change the journal keeps (a stored score, a cursor move,
// the names dialog's OK, OUT/IN), killed at the rename of its journal:
// the temporary journal was written, the journal holds the bytes it held
// before, and the next start shows the round one change back, says it
// brought it back, and clears the temporary file. That start then makes
// the change itself, and the next kind starts from there.
TEST_F(EndToEndKillAtRename, AKillBeforeTheJournalsRenameLeavesThePreviousJournalAndNoTemporaryFile) {
  struct Change {
    const char* name;
    std::vector<std::string> keys;  // the last one makes the change
  };
  const Change changes[] = {
      {"a stored score", {"Return", "7", "F1"}},
      {"a cursor move", {"Right"}},
      {"the names", {"F2", "Up", "Return", "z", "q", "F1"}},
      {"OUT/IN", {"F2", "Down", "Return"}},
      {"a stored score on the back nine", {"Return", "1", "2", "F1"}},
  };
  // A first score, so that the round is modified and has a journal.
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(EnterScore({1, 2, "4", true, false}));
  std::optional<Picture> before = GridNow();
  ASSERT_TRUE(before);
  ASSERT_TRUE(program_->Signal(SIGKILL));
  ASSERT_TRUE(program_->WaitForExit(kExitTimeout));

  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::optional<std::string> journal = ReadBytes(JournalPath());
    ASSERT_TRUE(journal) << "no journal before the change";

    program_ = StartKilledAtRename();
    ASSERT_TRUE(program_);
    ASSERT_TRUE(ShowsAndRests(*before)) << "the traced start did not bring the round back";
    for (size_t i = 0; i + 1 < change.keys.size(); ++i)
      ASSERT_TRUE(
          PressAndSeeChange([&] { return Press(change.keys[i].c_str()); }, "press " + change.keys[i]));
    ASSERT_TRUE(Press(change.keys.back().c_str()));
    std::optional<ExitStatus> status = program_->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "strace did not kill the program at its rename";
    // strace ends as its tracee did, by the signal or with 128 and its number.
    EXPECT_TRUE(*status == (ExitStatus{false, 0, SIGKILL}) || *status == ExitedWith(128 + SIGKILL))
        << Describe(*status) << ": " << program_->Stderr();
    // The last rename's call as strace wrote it. With threads, strace may
    // cut a call in two ("<unfinished ...>", then "<... renameat
    // resumed>"): the half that names the files is the one to read.
    const std::string log = ReadBytes(log_).value_or("");
    std::string call;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      if (line.find("rename") != std::string::npos && line.find("resumed>") == std::string::npos) call = line;
    ASSERT_FALSE(call.empty()) << "no rename in the trace";
    // The journal is the rename's last name, "journal" or ".../journal"
    // (with threads strace may end the line at its last name with
    // " <unfinished ...>" rather than its closing parenthesis).
    EXPECT_TRUE(call.find("/journal\"") != std::string::npos || call.find("\"journal\"") != std::string::npos)
        << "the kill met another rename: " << call;

    EXPECT_EQ(JournalTemporaries().size(), 1u) << "the new journal was not written under a temporary name";
    EXPECT_EQ(ReadBytes(JournalPath()), journal) << "the journal changed although its rename never ran";

    // The next start: the round one change back, the temporary file gone.
    ASSERT_TRUE(StartShowing(*before)) << "the start does not show the round before the change";
    EXPECT_EQ(JournalTemporaries(), std::vector<std::string>{}) << "the start left the temporary journal";
    EXPECT_EQ(program_->Stderr(), RestoreLine(1));

    // This copy makes the change, which its journal keeps.
    for (size_t i = 0; i < change.keys.size(); ++i)
      ASSERT_TRUE(
          PressAndSeeChange([&] { return Press(change.keys[i].c_str()); }, "press " + change.keys[i]));
    before = GridNow();
    ASSERT_TRUE(before);
    EXPECT_TRUE(PollUntil([&] { return ReadBytes(JournalPath()) != journal; }, kAnswerTimeout))
        << "the journal did not take the change";
    ASSERT_TRUE(program_->Signal(SIGKILL));
    ASSERT_TRUE(program_->WaitForExit(kExitTimeout));
  }
}

}  // namespace
