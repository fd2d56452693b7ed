// Save As on the real main window: the Save dialog, the file's bytes, the
// question before replacing a file, the failures that keep the round
// unsaved and the old file as it was, and leaving with and without saving.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "export/score_file.h"
#include "kernel/codepage.h"
#include "resources/resource.h"
#include "tests/support/program_fixture.h"
#include "user/message_queue.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramTest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ExportTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-export-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("TARNEL_DOCUMENTS", folder_.c_str(), 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    unsetenv("TARNEL_DOCUMENTS");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A few scores in both halves and the names, so that the file has
  // something of everything.
  void PlayARound() {
    g_pScorecard->SetPlayerName(1, u"山田");
    g_pScorecard->SetPlayerName(3, u"Lee");
    g_pScorecard->SetScore(1, 1, 4);
    g_pScorecard->SetScore(2, 9, 5);
    g_pScorecard->SetScore(3, 12, 3);
    g_pScorecard->SetScore(4, 18, 7);
  }

  // Save As with `typed` (empty: the offered name kept) and Save; `more`
  // runs once the Save has been handled (a question, say).
  void SaveAs(const std::u16string& typed, const std::function<void()>& more = {}) {
    WhenIdle([&, typed, more] {
      if (!typed.empty()) platform_.PushText(typed);
      platform_.PushKey(VK_F1);
      if (more) WhenIdle(more);
    });
    SendMessageW(main_, WM_COMMAND, IDM_FILE_SAVE_AS, 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};

TEST_F(ExportTest, TheDefaultNameLandsInTheStartingFolderWithTheRoundsBytes) {
  PlayARound();
  SaveAs(u"");
  EXPECT_EQ(ReadFile(folder_ + "/Untitled.txt"), FormatScoreFile(*g_pScorecard));
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Untitled.txt"}));
}

TEST_F(ExportTest, ATypedNameGetsTheExtensionAndATypedPathIsHonoured) {
  fs::create_directory(folder_ + "/rounds");
  PlayARound();
  SaveAs(u"第1ラウンド");
  EXPECT_EQ(ReadFile(folder_ + "/第1ラウンド.txt"), FormatScoreFile(*g_pScorecard));
  g_pScorecard->SetScore(1, 2, 6);
  SaveAs(kernel::ConvertFromUtf8(folder_) + u"/rounds/second.csv");
  EXPECT_EQ(ReadFile(folder_ + "/rounds/second.csv"), FormatScoreFile(*g_pScorecard));
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
}

TEST_F(ExportTest, SavingOverAFileAsksAndReplacesItOnlyAfterYes) {
  std::ofstream(folder_ + "/Untitled.txt") << "the last round";
  PlayARound();
  // No returns to the dialog, which is then cancelled: nothing changes.
  SaveAs(u"", [&] {
    ASSERT_NE(OpenModal(), nullptr);
    EXPECT_EQ(user::FromHandle(OpenModal())->title, u"名前を付けて保存");
    platform_.PushKey(VK_RIGHT);
    platform_.PushKey(VK_RETURN);
    platform_.PushKey(VK_F2);
  });
  EXPECT_EQ(ReadFile(folder_ + "/Untitled.txt"), "the last round");
  EXPECT_EQ(g_pScorecard->IsModified(), 1);
  // Yes replaces it.
  SaveAs(u"", [&] { platform_.PushKey(VK_RETURN); });
  EXPECT_EQ(ReadFile(folder_ + "/Untitled.txt"), FormatScoreFile(*g_pScorecard));
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
}

TEST_F(ExportTest, AFileThatCannotBeCreatedLeavesTheRoundUnsaved) {
  std::ofstream(folder_ + "/plain") << "a file, not a folder";
  struct Case {
    const char* name;
    std::string typed;
  };
  const Case cases[] = {
      {"a path under a regular file", folder_ + "/plain/x.txt"},
      {"a missing folder", folder_ + "/missing/x.txt"},
  };
  PlayARound();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveAs(kernel::ConvertFromUtf8(c.typed));
    EXPECT_FALSE(fs::exists(c.typed));
    EXPECT_EQ(g_pScorecard->IsModified(), 1);
  }
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"plain"}));
}

TEST_F(ExportTest, AWriteThatFailsPartWayKeepsTheOldFileAndTheQuestion) {
  const std::string old(400, 'o');  // longer than the limit, written before it
  std::ofstream(folder_ + "/Untitled.txt") << old;
  PlayARound();
  // The file may not grow past 100 bytes: the write of the new file fails
  // part way with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit limit = before;
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SaveAs(u"", [&] { platform_.PushKey(VK_RETURN); });  // はい: replace
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(g_pScorecard->IsModified(), 1);
  EXPECT_EQ(ReadFile(folder_ + "/Untitled.txt"), old);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Untitled.txt"}));  // no temporary file left
  // Leaving still asks.
  bool asked = false;
  WhenIdle([&] {
    asked = OpenModal() && user::FromHandle(OpenModal())->title == u"確認";
    platform_.PushKey(VK_ESCAPE);
  });
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  EXPECT_TRUE(asked);
  EXPECT_NE(user::FromHandle(main_), nullptr);
}

TEST_F(ExportTest, ExitYesSavedEndsAndTheFileIsRight) {
  PlayARound();
  std::string expected = FormatScoreFile(*g_pScorecard);
  WhenIdle([&] {
    platform_.PushKey(VK_RETURN);  // はい in the question
    WhenIdle([&] {
      platform_.PushText(u"final");
      platform_.PushKey(VK_F1);  // 保存
    });
  });
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  EXPECT_EQ(user::FromHandle(main_), nullptr);
  int code = -1;
  EXPECT_TRUE(user::QuitPosted(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(folder_ + "/final.txt"), expected);
}

TEST_F(ExportTest, ExitYesThenCancelledOrFailedStaysOpenAndUnsaved) {
  struct Case {
    const char* name;
    std::u16string typed;  // empty: the Save dialog is cancelled
  };
  const Case cases[] = {
      {"the Save dialog cancelled", u""},
      {"the file cannot be created", u"/nonexistent-folder-of-tarnel/x"},
  };
  PlayARound();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhenIdle([&] {
      platform_.PushKey(VK_RETURN);  // はい
      WhenIdle([&] {
        if (c.typed.empty()) {
          platform_.PushKey(VK_F2);
        } else {
          platform_.PushText(c.typed);
          platform_.PushKey(VK_F1);
        }
      });
    });
    SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
    platform_.PumpUntilIdle();
    EXPECT_NE(user::FromHandle(main_), nullptr);
    EXPECT_EQ(g_pScorecard->IsModified(), 1);
    EXPECT_EQ(g_pScorecard->GetScore(4, 18), 7);
  }
}

TEST_F(ExportTest, NamesEnteredInTheDialogAreTheFilesFirstLine) {
  WhenIdle([&] {
    platform_.PushText(u"山田");
    platform_.PushKey(VK_TAB);
    platform_.PushKey(VK_TAB);
    platform_.PushText(u"100%");
    platform_.PushKey(VK_F1);
  });
  SendMessageW(main_, WM_COMMAND, IDM_TOOLS_NAMES, 0);
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
  SaveAs(u"names");
  std::string file = ReadFile(folder_ + "/names.txt");
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "\x8E\x52\x93\x63,,100%,");
}

}  // namespace
