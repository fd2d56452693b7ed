// Save As on the real main window: the Save dialog, the file's bytes, the
// question before replacing a file, the failures that keep the round
// unsaved and the old file as it was and say why, the folder that takes no
// new file, and leaving with and without saving.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/score_file.h"
#include "kernel/codepage.h"
#include "kernel/files.h"
#include "resources/resource.h"
#include "tests/support/program_fixture.h"
#include "user/message_box.h"
#include "user/message_queue.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramTest;

constexpr uid_t kNobody = 65534;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Everything under a folder, with each regular file's bytes: a picture to
// compare before and after a failure. Links, pipes and folders by name only.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    if (!entry.is_symlink() && entry.is_regular_file()) line += " = " + ReadFile(entry.path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Root may write into any folder, so for as long as this lives a test run
// as root acts as nobody, for whom the permissions hold; anyone else stays
// who they are.
class ScopedUnprivileged {
 public:
  ScopedUnprivileged() : wasRoot_(geteuid() == 0) {
    if (wasRoot_) {
      EXPECT_EQ(setegid(kNobody), 0);
      EXPECT_EQ(seteuid(kNobody), 0);
    }
  }
  ~ScopedUnprivileged() {
    if (wasRoot_) {
      EXPECT_EQ(seteuid(0), 0);
      EXPECT_EQ(setegid(0), 0);
    }
  }

 private:
  bool wasRoot_;
};

// A message box as the user read it.
struct Shown {
  std::u16string caption;
  std::u16string text;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
  *out << kernel::ConvertToUtf8(shown.caption) << ": " << kernel::ConvertToUtf8(shown.text);
}

class ExportTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-export-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Open to all, so that nobody (ScopedUnprivileged) may look inside.
    chmod(folder_.c_str(), 0755);
    setenv("TARNEL_DOCUMENTS", folder_.c_str(), 1);
    // The system's texts of the C locale, which are the same everywhere.
    setenv("LC_ALL", "C", 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    unsetenv("TARNEL_DOCUMENTS");
    unsetenv("LC_ALL");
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

  // Save As with `typed` (empty: the offered name kept) and Save. A
  // question whether to replace a file is answered Yes; any other message
  // box is read and closed with OK, after which a Save dialog that stayed is
  // cancelled. Answers the messages read, in order.
  std::vector<Shown> SaveAsReadingMessages(const std::u16string& typed) {
    std::vector<Shown> shown;
    std::function<void()> step = [&] {
      user::Window* modal = user::FromHandle(OpenModal());
      if (!modal) return;
      if (modal->windowClass->name == user::kMessageBoxClass) {
        const std::u16string text(user::MessageBoxText(modal));
        if (!text.ends_with(u"置き換えますか？")) shown.push_back({modal->title, text});
        platform_.PushKey(VK_RETURN);  // はい, or OK
      } else if (!shown.empty()) {
        platform_.PushKey(VK_F2);  // キャンセル in the dialog that stayed
      }
      WhenIdle(step);
    };
    WhenIdle([&] {
      if (!typed.empty()) platform_.PushText(typed);
      platform_.PushKey(VK_F1);
      WhenIdle(step);
    });
    SendMessageW(main_, WM_COMMAND, IDM_FILE_SAVE_AS, 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
    return shown;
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

// The file Save As writes, byte for byte: names in Shift JIS without a byte
// order mark, a comma between fields, CR LF after every line, a blank score
// as 0, and the OUT, IN and TOTAL lines last.
TEST_F(ExportTest, TheSavedFileHoldsTheseBytes) {
  g_pScorecard->SetPlayerName(1, u"山田");
  g_pScorecard->SetPlayerName(2, u"Lee");
  g_pScorecard->SetScore(1, 1, 4);
  g_pScorecard->SetScore(2, 1, 6);
  g_pScorecard->SetScore(1, 2, 5);
  g_pScorecard->SetScore(1, 10, 3);
  g_pScorecard->SetScore(2, 18, 12);
  SaveAs(u"");
  const char expected[] =
      "\x8E\x52\x93\x63,Lee,,\r\n"
      "4,6,0,0\r\n"  // hole 1
      "5,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"  // hole 9
      "3,0,0,0\r\n"  // hole 10
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,0,0,0\r\n"
      "0,12,0,0\r\n"    // hole 18
      "9,6,0,0\r\n"     // OUT
      "3,12,0,0\r\n"    // IN
      "12,18,0,0\r\n";  // TOTAL
  EXPECT_EQ(ReadFile(folder_ + "/Untitled.txt"), std::string(expected, sizeof expected - 1));
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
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

// Every way a save can fail: the round stays unsaved, the folder keeps
// every file as it was with no temporary file left, and one message box
// says why: the Save dialog's, for a name it cannot take, or else Save
// As's, which names the file.
TEST_F(ExportTest, ASaveThatFailsSaysWhyAndLeavesEverythingAsItWas) {
  const std::u16string failed = u"保存できません";
  const std::u16string dialog = u"名前を付けて保存";
  const std::string old(400, 'o');  // longer than the file-size limit below
  struct Case {
    const char* name;
    std::function<void(const std::string& here)> prepare;  // in the case's own folder
    std::string typed;                                     // "@" stands for that folder
    std::function<void()> during;                          // set up for the save, and undone after
    Shown shown;
  };
  // The last round's file, which anybody may write.
  auto oldFile = [&](const std::string& here) {
    std::ofstream(here + "/round.txt") << old;
    chmod((here + "/round.txt").c_str(), 0666);
  };
  const Case cases[] = {
      {"a folder that is missing",
       {},
       "@/missing/round",
       {},
       {failed, u"round.txt を保存できませんでした。\nフォルダーがありません。"}},
      {"a folder the user may not write",
       [](const std::string& here) {
         fs::create_directory(here + "/locked");
         chmod((here + "/locked").c_str(), 0555);
       },
       "@/locked/round",
       {},
       {failed, u"round.txt を保存できませんでした。\n書き込みの権限がありません。"}},
      {"a full disk",
       oldFile,
       "@/round",
       [] { kernel::FailFileWritesWith(ENOSPC); },
       {failed, u"round.txt を保存できませんでした。\nディスクの空きがありません。"}},
      {"a file system turned read-only on an error while writing",
       oldFile,
       "@/round",
       [] { kernel::FailFileWritesWith(EROFS); },
       {failed, u"round.txt を保存できませんでした。\n読み取り専用のファイルシステムです。"}},
      {"the file-size limit",
       oldFile,
       "@/round",
       [] {
         // The file may not grow past 100 bytes: the write fails part way
         // with EFBIG.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit;
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 100;
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
       },
       {failed, u"round.txt を保存できませんでした。\nファイルが大きすぎます。"}},
      {"an error the disk reports late",
       oldFile,
       "@/round",
       [] { kernel::FailFileFlushesWith(EIO); },
       {failed, u"round.txt を保存できませんでした。\nInput/output error"}},
      {"a link that leads to itself",
       [](const std::string& here) { fs::create_symlink("loop.txt", here + "/loop.txt"); },
       "@/loop",
       {},
       {dialog, u"loop.txt はファイルではないので、置き換えられません。"}},
      {"a pipe",
       [](const std::string& here) { mkfifo((here + "/pipe.txt").c_str(), 0600); },
       "@/pipe",
       {},
       {dialog, u"pipe.txt はファイルではないので、置き換えられません。"}},
      {"a folder",
       [](const std::string& here) { fs::create_directory(here + "/sub"); },
       "@/sub",
       {},
       {dialog, u"@/sub はフォルダーです。ファイルの名前を入力してください。"}},
      {"a name too long",
       {},
       std::string(300, 'x'),
       {},
       {dialog, u"ファイル名が長すぎます。短い名前を入力してください。"}},
      {"a path too long",
       {},
       std::string(250, 'x'),
       {},
       {dialog, u"パスが長すぎます（259 文字まで）。短い名前を入力してください。"}},
      {"no converter to code page 932",
       oldFile,
       "@/round",
       [] { kernel::UseCodePageConverterForTesting("TARNEL-NO-SUCH-CODE-PAGE"); },
       {failed, u"round.txt を保存できませんでした。\nシフト JIS への変換ができません。"}},
  };
  PlayARound();
  struct rlimit unlimited;
  getrlimit(RLIMIT_FSIZE, &unlimited);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string here = folder_ + "/" + std::to_string(&c - cases);
    ASSERT_TRUE(fs::create_directory(here));
    chmod(here.c_str(), 0777);
    if (c.prepare) c.prepare(here);
    auto place = [&](std::string text) {
      if (text.rfind("@", 0) == 0) text.replace(0, 1, here);
      return text;
    };
    const std::vector<std::string> before = Tree(folder_);
    std::vector<Shown> shown;
    {
      ScopedUnprivileged unprivileged;
      if (c.during) c.during();
      shown = SaveAsReadingMessages(kernel::ConvertFromUtf8(place(c.typed)));
      kernel::FailFileWritesWith(0);
      kernel::FailFileFlushesWith(0);
      kernel::UseCodePageConverterForTesting(nullptr);
      setrlimit(RLIMIT_FSIZE, &unlimited);
    }
    Shown expected = c.shown;
    const size_t at = expected.text.find(u'@');
    if (at != std::u16string::npos) expected.text.replace(at, 1, kernel::ConvertFromUtf8(here));
    EXPECT_EQ(shown, std::vector<Shown>{expected});
    EXPECT_EQ(Tree(folder_), before);
    EXPECT_EQ(g_pScorecard->IsModified(), 1);
    chmod((here + "/locked").c_str(), 0755);
  }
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

// A shared folder where the user may write its files but not add any: the
// file is written in place, and the round is saved.
TEST_F(ExportTest, AFolderThatTakesNoNewFileStillTakesTheRound) {
  const std::string path = folder_ + "/Untitled.txt";
  std::ofstream(path) << "the last round";
  chmod(path.c_str(), 0666);
  struct stat before = {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  chmod(folder_.c_str(), 0555);
  PlayARound();
  std::vector<Shown> shown;
  {
    ScopedUnprivileged unprivileged;
    shown = SaveAsReadingMessages(u"");
  }
  chmod(folder_.c_str(), 0755);
  EXPECT_EQ(shown, std::vector<Shown>{});
  EXPECT_EQ(ReadFile(path), FormatScoreFile(*g_pScorecard));
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Untitled.txt"}));
  struct stat after = {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written in place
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
          platform_.PushKey(VK_RETURN);  // OK under the message that it failed
        }
      });
    });
    SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
    platform_.PumpUntilIdle();
    // A closed window took the round with it: nothing more to look at.
    ASSERT_NE(user::FromHandle(main_), nullptr) << "the program ended unsaved";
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
