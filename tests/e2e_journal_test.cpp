// The journal of the unsaved round through the built program on an Xvfb of
// the test's own: a close answered No keeps nothing for the next start, and
// of two copies in two sessions of the same user, which share the state
// folder, the second neither brings back the first's round nor writes over
// its journal, and says so in one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

class EndToEndJournal : public EndToEndJourney {
 protected:
  bool JournalExists() const {
    struct stat st;
    return lstat(JournalPath().c_str(), &st) == 0;
  }
};

// A score, then the close button answered No: the program ends as before,
// the state folder keeps no journal, and the next start shows the empty
// card and ends without a question.
TEST_F(EndToEndJournal, ACloseAnsweredNoLeavesNothingForTheNextStart) {
  ASSERT_TRUE(StartRound());
  ASSERT_TRUE(EnterScore({2, 3, "5", true, false}));
  ASSERT_TRUE(JournalExists()) << "no journal while the round is unsaved";
  ASSERT_TRUE(CloseWindow(window_));
  ASSERT_TRUE(Answer(1));
  ExpectEndsCleanly(*program_, "No did not end the program", started_);
  EXPECT_FALSE(JournalExists());

  ASSERT_TRUE(StartRound());
  EXPECT_EQ(CountInk(*grid_, CellInterior(2, 3)), 0) << "the next start shows a score";
  EXPECT_TRUE(CursorOn(*grid_, 0, 0));
  ASSERT_TRUE(CloseWindow(window_));
  ExpectEndsCleanly(*program_, "the close of an empty card did not end the program", started_);
  EXPECT_FALSE(JournalExists());
}

TEST_F(EndToEndJournal, ASecondCopyInAnotherSessionNeitherRestoresNorWritesAndSaysSo) {
  ASSERT_TRUE(StartRound());
  const XWindowId first = window_;
  ASSERT_TRUE(EnterScore({0, 1, "4", true, false}));
  const std::optional<std::string> journal = ReadBytes(JournalPath());
  ASSERT_TRUE(journal) << "the first copy wrote no journal";

  // Another session: a runtime folder of its own, so that the first copy's
  // single-instance link is not found, and the same state folder.
  const std::string otherRuntime = MakePrivateFolder("run2");
  ASSERT_FALSE(otherRuntime.empty());
  std::unique_ptr<ChildProcess> second =
      Start({{"TARNEL_DOCUMENTS", documents_}, {"XDG_RUNTIME_DIR", otherRuntime}});
  ASSERT_TRUE(second);
  const XWindowId secondWindow = WaitForWindow(*second, first);
  ASSERT_NE(secondWindow, 0u);
  std::optional<DeviceScreen> secondGrid = WaitForPicture(secondWindow, 1);
  ASSERT_TRUE(secondGrid);
  ASSERT_TRUE(WaitUntilQuiet(second->pid(), std::chrono::milliseconds(200), kStartTimeout));
  const std::string line =
      "tarnel: another running copy keeps its unsaved round in " + StateFolder() + "; this copy keeps none\n";
  EXPECT_EQ(second->Stderr(), line);
  EXPECT_EQ(CountInk(*secondGrid, CellInterior(0, 1)), 0) << "the second copy shows the first one's score";

  // A score and a close answered No in the second copy leave the first
  // one's journal as it was.
  window_ = secondWindow;
  ASSERT_TRUE(EnterScore({3, 4, "8", true, false}));
  EXPECT_EQ(ReadBytes(JournalPath()), journal);
  ASSERT_TRUE(CloseWindow(secondWindow));
  ASSERT_TRUE(Answer(1, secondWindow));
  std::optional<ExitStatus> status = second->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "No did not end the second copy";
  EXPECT_EQ(*status, ExitedWith(0));
  EXPECT_EQ(second->Stderr(), line);
  EXPECT_EQ(ReadBytes(JournalPath()), journal);

  // The first copy keeps its round to the end.
  window_ = first;
  ASSERT_TRUE(EnterScore({1, 1, "3", true, false}));
  EXPECT_NE(ReadBytes(JournalPath()), journal) << "the first copy no longer writes its journal";
  ASSERT_TRUE(CloseWindow(first));
  ASSERT_TRUE(Answer(1));
  ExpectEndsCleanly(*program_, "No did not end the first copy", started_);
  EXPECT_FALSE(JournalExists());
  std::error_code ignored;
  std::filesystem::remove_all(otherRuntime, ignored);
}

}  // namespace
