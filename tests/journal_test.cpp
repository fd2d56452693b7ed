// The journal of the unsaved round through the real program on the headless
// screen, each start as a new process makes it (its own platform, the
// program's globals as they begin) and each end that asks nothing as a
// kill leaves it (the windows gone without a question): the round comes
// back pixel for pixel; every clean end keeps nothing; a journal that does
// not read whole is moved aside as it is and the card starts empty; a copy
// without the lock keeps nothing; a failure to keep the round is told once
// and a later change tries again. Every case has a state folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "journal/journal_record.h"
#include "kernel/files.h"
#include "resources/resource.h"
#include "state/program_state.h"
#include "tests/support/headless_platform.h"
#include "tests/support/program_resources.h"
#include "tests/support/program_state_reset.h"
#include "tests/support/screen_layout.h"
#include "user/message_box.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kClientTop;

constexpr int kWidth = 240;
constexpr int kHeight = 320;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A whole journal of a round with a score, names and the cursor off its
// first cell, as the program writes one.
std::string WholeJournal() {
  JournalState state{};
  state.scores[0][0] = 4;
  state.scores[3][17] = -2;
  std::u16string name = u"한\U0001F3CC";
  std::copy(name.begin(), name.end(), state.names[1]);
  state.frontNine = 1;
  state.cursorCell = 9;
  std::vector<uint8_t> bytes(kJournalMaxBytes);
  bytes.resize(EncodeJournal(state, bytes.data()));
  return Bytes(bytes);
}

std::optional<JournalState> ReadJournal(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string bytes = ReadBytes(path);
  JournalState state;
  if (DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &state) !=
      JournalDefect::kNone)
    return std::nullopt;
  return state;
}

bool IsEmptyCard() {
  for (int player = 1; player <= 4; ++player) {
    if (g_pScorecard->GetPlayerName(player)[0] != 0) return false;
    for (int hole = 1; hole <= 18; ++hole)
      if (g_pScorecard->GetScore(player, hole) != 0) return false;
  }
  return g_pScorecard->IsModified() == 0;
}

// Public, so that the cases of a table, which take the fixture, reach it.
class JournalTest : public testing::Test {
 public:
  void SetUp() override {
    testing_support::UseProgramResources();
    std::string pattern = (fs::temp_directory_path() / "tarnel-journal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ + "/documents");
    setenv("TARNEL_DOCUMENTS", (folder_ + "/documents").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    UseStateHome("state");
  }

  void TearDown() override {
    platform_.reset();
    kernel::FailFileWritesWith(0);
    kernel::FailFileFlushesWith(0);
    unsetenv("TARNEL_DOCUMENTS");
    unsetenv("LC_ALL");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The XDG_STATE_HOME of the starts from now on, a folder of its own
  // (made); the journal goes into tarnel/ in it.
  void UseStateHome(const std::string& name) {
    stateHome_ = folder_ + "/" + name;
    fs::create_directories(stateHome_);
  }
  std::string StateFolder() const { return stateHome_ + "/tarnel"; }
  std::string JournalPath() const { return StateFolder() + "/journal"; }

  // Starts the program as a new process would, on a platform of its own,
  // and answers what the start wrote on standard error.
  std::string Start() {
    platform_.reset();
    platform_ = std::make_unique<testing_support::HeadlessPlatform>(kWidth, kHeight);
    // The platform gives every run a state folder of its own; this test
    // names the one it looks into.
    setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
    testing_support::ResetProgramState();
    testing::internal::CaptureStderr();
    const BOOL created = CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(created);
    main_ = FindWindowW(u"QUENDA", u"Tarnel");
    EXPECT_NE(main_, nullptr);
    platform_->PumpUntilIdle();
    return said;
  }

  // The end a kill makes: the windows go without a question.
  void EndAsAKill() { platform_.reset(); }

  // Runs `act` and answers what it wrote on standard error.
  static std::string Said(const std::function<void()>& act) {
    testing::internal::CaptureStderr();
    act();
    return testing::internal::GetCapturedStderr();
  }

  void WhenIdle(std::function<void()> check) { platform_->screen().PushAction(std::move(check)); }
  static HWND OpenModal() {
    user::Window* w = user::TopModalWindow();
    return w ? w->handle : nullptr;
  }

  // Enter on the cursor's cell, the digits on the keypad, OK.
  void EnterScore(const std::string& digits) {
    platform_->PushKey(VK_RETURN);
    WhenIdle([this, digits] {
      ASSERT_NE(OpenModal(), nullptr) << "the keypad did not open";
      for (char key : digits) platform_->PushKey(static_cast<uint32_t>(key));
      platform_->PushKey(VK_F1);
    });
    platform_->PumpUntilIdle();
    ASSERT_EQ(OpenModal(), nullptr) << "the keypad is still open";
  }

  // The arrow keys to `cell`, one cell to the right at a time.
  void MoveCursorTo(int cell) {
    for (int i = 0; i < 36 && g_cursorCell != cell; ++i) {
      platform_->PushKey(VK_RIGHT);
      platform_->PumpUntilIdle();
    }
    ASSERT_EQ(g_cursorCell, cell);
  }

  // The names dialog: each name typed into its field, then OK.
  void EnterNames(const std::u16string (&names)[4]) {
    WhenIdle([&] {
      ASSERT_NE(OpenModal(), nullptr) << "the names dialog did not open";
      for (const std::u16string& name : names) {
        platform_->PushText(name);
        platform_->PushKey(VK_TAB);
      }
      platform_->PushKey(VK_F1);
    });
    SendMessageW(main_, WM_COMMAND, IDM_TOOLS_NAMES, 0);
    platform_->PumpUntilIdle();
    ASSERT_EQ(OpenModal(), nullptr);
  }

  // The question before leaving is in front; `rights` moves its focus from
  // はい (1: いいえ) before Enter.
  void AnswerTheQuestion(int rights, bool* asked) {
    WhenIdle([this, rights, asked] {
      user::Window* box = user::TopModalWindow();
      *asked = box && box->windowClass->name == user::kMessageBoxClass &&
               user::MessageBoxText(box) == u"終了の前に保存しますか？";
      for (int i = 0; i < rights; ++i) platform_->PushKey(VK_RIGHT);
      platform_->PushKey(VK_RETURN);
    });
  }

  std::vector<uint32_t> Frame() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(platform_->Pixel(x, y));
    return pixels;
  }

  // The names in the state folder, sorted.
  std::vector<std::string> StateEntries() const {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(StateFolder(), missing))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
  std::string stateHome_;
  std::unique_ptr<testing_support::HeadlessPlatform> platform_;
  HWND main_ = nullptr;
};

TEST_F(JournalTest, ARoundComesBackPixelForPixelAfterAnEndThatAskedNothing) {
  EXPECT_EQ(Start(), "");
  EnterScore("4");
  MoveCursorTo(6);
  EnterScore("12");
  // No key types a negative score; the next change writes them.
  g_pScorecard->SetScore(2, 12, -3);
  g_pScorecard->SetScore(3, 18, -250);
  const std::u16string names[4] = {u"山田\U0001F3CC", u"한", u"", u"Zoë"};
  EnterNames(names);
  SendMessageW(main_, WM_COMMAND, IDM_TOOLS_OUT_IN, 0);
  MoveCursorTo(35);
  platform_->PumpUntilIdle();
  const std::vector<uint32_t> before = Frame();
  Scorecard round = *g_pScorecard;

  EndAsAKill();
  EXPECT_EQ(Start(), "tarnel: the unsaved round was brought back from " + JournalPath() + "\n");
  const std::vector<uint32_t> after = Frame();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i)
    ASSERT_EQ(after[i], before[i]) << "the pixel at (" << i % kWidth << ", " << i / kWidth << ") differs";
  for (int player = 1; player <= 4; ++player) {
    EXPECT_EQ(std::u16string(g_pScorecard->GetPlayerName(player)),
              std::u16string(round.GetPlayerName(player)));
    EXPECT_EQ(g_pScorecard->GetTotal(player), round.GetTotal(player));
    for (int hole = 1; hole <= 18; ++hole)
      EXPECT_EQ(g_pScorecard->GetScore(player, hole), round.GetScore(player, hole));
  }
  EXPECT_EQ(std::u16string(g_pScorecard->GetPlayerName(1)), names[0]);
  EXPECT_EQ(g_pScorecard->GetScore(3, 18), -250);
  EXPECT_EQ(g_frontNine, 0);
  EXPECT_EQ(g_cursorCell, 35);
  EXPECT_EQ(g_pScorecard->IsModified(), 1);

  // Still unsaved: Exit asks, and No ends with nothing kept.
  bool asked = false;
  AnswerTheQuestion(1, &asked);
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  platform_->PumpUntilIdle();
  EXPECT_TRUE(asked) << "Exit did not ask about the restored round";
  EXPECT_EQ(user::FromHandle(main_), nullptr);
  EXPECT_EQ(StateEntries(), std::vector<std::string>{"lock"});
}

TEST_F(JournalTest, EveryCleanEndKeepsNothing) {
  struct Case {
    const char* name;
    std::function<void(JournalTest&)> end;
  };
  const Case cases[] = {
      {"a whole save",
       [](JournalTest& t) {
         t.WhenIdle([&t] { t.platform_->PushKey(VK_F1); });  // 保存, the offered name
         SendMessageW(t.main_, WM_COMMAND, IDM_FILE_SAVE_AS, 0);
         t.platform_->PumpUntilIdle();
         EXPECT_EQ(g_pScorecard->IsModified(), 0) << "the round was not saved";
         EXPECT_TRUE(fs::exists(t.folder_ + "/documents/Untitled.txt"));
       }},
      {"Exit answered No",
       [](JournalTest& t) {
         bool asked = false;
         t.AnswerTheQuestion(1, &asked);
         SendMessageW(t.main_, WM_COMMAND, IDM_FILE_EXIT, 0);
         t.platform_->PumpUntilIdle();
         EXPECT_TRUE(asked);
         EXPECT_EQ(user::FromHandle(t.main_), nullptr) << "the program did not end";
       }},
      {"New", [](JournalTest& t) { SendMessageW(t.main_, WM_COMMAND, IDM_FILE_NEW, 0); }},
      {"a close from outside answered No",
       [](JournalTest& t) {
         bool asked = false;
         t.platform_->screen().Push(host::Event{host::EventType::Close});
         t.AnswerTheQuestion(1, &asked);
         t.platform_->PumpUntilIdle();
         EXPECT_TRUE(asked);
         EXPECT_EQ(user::FromHandle(t.main_), nullptr) << "the program did not end";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseStateHome(c.name);
    fs::remove(folder_ + "/documents/Untitled.txt");
    EXPECT_EQ(Start(), "");
    EnterScore("5");
    ASSERT_TRUE(ReadJournal(JournalPath())) << "no journal of the unsaved round";
    c.end(*this);
    EXPECT_EQ(StateEntries(), std::vector<std::string>{"lock"});
    EndAsAKill();
    EXPECT_EQ(Start(), "");
    EXPECT_TRUE(IsEmptyCard());
    EXPECT_EQ(g_cursorCell, 0);
    EXPECT_EQ(StateEntries(), std::vector<std::string>{"lock"});
  }
}

// What stands at a path, as a line: a file with its bytes, a folder with
// its entries, a link with its target, a FIFO.
std::string Describe(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "a link to " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) {
    std::string entries = "a folder of";
    for (const auto& entry : fs::directory_iterator(path)) entries += " " + entry.path().filename().string();
    return entries;
  }
  return "a file of " + std::to_string(st.st_size) + " bytes: " + ReadBytes(path);
}

TEST_F(JournalTest, AJournalThatDoesNotReadWholeIsMovedAsideAndTheCardStartsEmpty) {
  // An open that waits (on the FIFO's row) ends the test instead of hanging it.
  alarm(20);
  struct AlarmOff {
    ~AlarmOff() { alarm(0); }
  } alarmOff;
  const std::string whole = WholeJournal();
  auto withVersion = [&](uint32_t version) {
    std::vector<uint8_t> bytes(whole.begin(), whole.end());
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(version >> (8 * i));
    const uint32_t crc = JournalChecksum(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return Bytes(bytes);
  };
  std::string damaged = whole;
  damaged[40] ^= 0x04;
  std::string badChecksum = whole;
  badChecksum.back() ^= 0x01;
  struct Case {
    const char* name;
    std::function<void(const std::string& journal)> plant;
    const char* why;    // what the line says of the journal
    const char* aside;  // the name it is moved to
    bool needsUnprivileged = false;
  };
  const Case cases[] = {
      {"truncated", [&](const std::string& j) { WriteBytes(j, whole.substr(0, whole.size() - 1)); },
       "is cut short", "journal.damaged.1"},
      {"a damaged byte", [&](const std::string& j) { WriteBytes(j, damaged); }, "does not match its checksum",
       "journal.damaged.1"},
      {"another version", [&](const std::string& j) { WriteBytes(j, withVersion(0)); },
       "is of a version this program does not read", "journal.damaged.1"},
      {"a future version", [&](const std::string& j) { WriteBytes(j, withVersion(2)); },
       "is of a version this program does not read", "journal.damaged.1"},
      {"a checksum that does not match", [&](const std::string& j) { WriteBytes(j, badChecksum); },
       "does not match its checksum", "journal.damaged.1"},
      {"larger than any journal can be",
       [&](const std::string& j) { WriteBytes(j, whole + std::string(64 << 10, 'x')); },
       "is larger than any journal can be", "journal.damaged.1"},
      {"a FIFO", [](const std::string& j) { ASSERT_EQ(mkfifo(j.c_str(), 0600), 0); },
       "is not a regular file the program may read", "journal.damaged.1"},
      {"a folder",
       [&](const std::string& j) {
         fs::create_directory(j);
         WriteBytes(j + "/inside", whole);
       },
       "is not a regular file the program may read", "journal.damaged.1"},
      {"unreadable",
       [&](const std::string& j) {
         WriteBytes(j, whole);
         chmod(j.c_str(), 0);
       },
       "is not a regular file the program may read", "journal.damaged.1", true},
      {"a link to a whole journal",
       [&](const std::string& j) {
         WriteBytes(j + "-elsewhere", whole);
         fs::create_symlink(j + "-elsewhere", j);
       },
       "is a link", "journal.damaged.1"},
      {"beside an earlier one set aside",
       [&](const std::string& j) {
         WriteBytes(j + ".damaged.1", "the first");
         WriteBytes(j, whole.substr(0, 20));
       },
       "is cut short", "journal.damaged.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsUnprivileged && geteuid() == 0) {
      std::cout << "the case \"" << c.name << "\" is skipped: root reads any file\n";
      continue;
    }
    UseStateHome(c.name);
    fs::create_directories(StateFolder());
    c.plant(JournalPath());
    const std::string planted = Describe(JournalPath());
    std::map<std::string, std::string> others;
    for (const std::string& name : StateEntries())
      if (name != "journal") others[name] = Describe(StateFolder() + "/" + name);

    const std::string aside = StateFolder() + "/" + c.aside;
    EXPECT_EQ(Start(), "tarnel: the journal " + JournalPath() + " " + c.why + "; it was moved to " + aside +
                           ", and the card starts empty\n");
    EXPECT_TRUE(IsEmptyCard());
    EXPECT_EQ(g_cursorCell, 0);
    EXPECT_EQ(g_frontNine, 1);
    EXPECT_EQ(Describe(JournalPath()), "nothing");
    EXPECT_EQ(Describe(aside), planted) << "the journal set aside is not as it was";
    for (const auto& [name, was] : others) EXPECT_EQ(Describe(StateFolder() + "/" + name), was) << name;

    // The next change writes a fresh journal, and the one set aside stays.
    const std::string later = Said([&] { EnterScore("3"); });
    EXPECT_EQ(later, "");
    std::optional<JournalState> written = ReadJournal(JournalPath());
    ASSERT_TRUE(written) << "no fresh journal";
    EXPECT_EQ(written->scores[0][0], 3);
    EXPECT_EQ(Describe(aside), planted);
    if (c.needsUnprivileged) chmod(aside.c_str(), 0600);
  }
}

// With every name it could go to taken, a journal that does not read whole
// stays where it is, and the run keeps no round over it.
TEST_F(JournalTest, AJournalThatCannotBeMovedAsideStaysAndNothingIsKept) {
  fs::create_directories(StateFolder());
  for (int number = 1; number <= 999; ++number)
    WriteBytes(JournalPath() + ".damaged." + std::to_string(number), std::to_string(number));
  const std::string cut = WholeJournal().substr(0, 100);
  WriteBytes(JournalPath(), cut);

  EXPECT_EQ(Start(),
            "tarnel: the journal " + JournalPath() +
                " is cut short and cannot be moved aside (File exists); the unsaved round is not kept\n");
  EXPECT_TRUE(IsEmptyCard());
  EXPECT_EQ(Said([&] { EnterScore("6"); }), "");
  EXPECT_EQ(ReadBytes(JournalPath()), cut);
  bool asked = false;
  AnswerTheQuestion(1, &asked);
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  platform_->PumpUntilIdle();
  EXPECT_TRUE(asked);
  EXPECT_EQ(ReadBytes(JournalPath()), cut);
  EXPECT_EQ(ReadBytes(JournalPath() + ".damaged.999"), "999");
}

// A process that holds the lock of `folder` until it is told to end, as a
// copy of the program in another session does.
class LockHolder {
 public:
  explicit LockHolder(const std::string& lockPath) {
    int ready[2], end[2];
    if (pipe(ready) != 0 || pipe(end) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(end[1]);
      int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
      char byte = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      if (read(end[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    close(ready[1]);
    close(end[0]);
    endFd_ = end[1];
    char byte = 0;
    holds_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
  }
  ~LockHolder() {
    if (endFd_ >= 0) close(endFd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  int endFd_ = -1;
  bool holds_ = false;
};

TEST_F(JournalTest, ACopyWithoutTheLockNeitherRestoresNorWrites) {
  fs::create_directories(StateFolder());
  const std::string whole = WholeJournal();
  WriteBytes(JournalPath(), whole);
  LockHolder other(StateFolder() + "/lock");
  ASSERT_TRUE(other.holds());

  EXPECT_EQ(Start(), "tarnel: another running copy keeps its unsaved round in " + StateFolder() +
                         "; this copy keeps none\n");
  EXPECT_TRUE(IsEmptyCard());
  EXPECT_EQ(Said([&] {
              EnterScore("6");
              MoveCursorTo(3);
              SendMessageW(main_, WM_COMMAND, IDM_FILE_NEW, 0);
              EnterScore("7");
            }),
            "");
  EXPECT_EQ(ReadBytes(JournalPath()), whole);
  // Leaving without saving takes nothing of the other copy's.
  bool asked = false;
  AnswerTheQuestion(1, &asked);
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  platform_->PumpUntilIdle();
  EXPECT_TRUE(asked);
  EXPECT_EQ(ReadBytes(JournalPath()), whole);
  EXPECT_EQ(StateEntries(), (std::vector<std::string>{"journal", "lock"}));
}

TEST_F(JournalTest, AFailureToKeepTheRoundIsToldOnceAndALaterChangeTriesAgain) {
  struct Case {
    const char* name;
    std::function<void(JournalTest&)> breakIt;  // before the start
    std::function<void(JournalTest&)> failIt;   // after the first journal is written
    std::function<void(JournalTest&)> mendIt;
    std::string line;  // the one line, in terms of the state folder
  };
  const Case cases[] = {
      {"the state folder cannot be made",
       [](JournalTest& t) { WriteBytes(t.StateFolder(), "a file where the folder goes"); }, nullptr,
       [](JournalTest& t) { fs::remove(t.StateFolder()); },
       "tarnel: the unsaved round cannot be kept in the state folder: "},
      {"the disk is full", nullptr, [](JournalTest&) { kernel::FailFileWritesWith(ENOSPC); },
       [](JournalTest&) { kernel::FailFileWritesWith(0); },
       "tarnel: the unsaved round cannot be kept in @: "},
      {"the disk reports an error as the journal is flushed", nullptr,
       [](JournalTest&) { kernel::FailFileFlushesWith(EIO); },
       [](JournalTest&) { kernel::FailFileFlushesWith(0); },
       "tarnel: the unsaved round cannot be kept in @: "},
      {"a folder where the next journal is written", nullptr,
       [](JournalTest& t) { fs::create_directory(t.StateFolder() + "/.journal.update"); },
       [](JournalTest& t) { fs::remove(t.StateFolder() + "/.journal.update"); },
       "tarnel: the unsaved round cannot be kept in @: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseStateHome(c.name);
    std::string line = c.line;
    if (size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, StateFolder());
    if (c.breakIt) c.breakIt(*this);
    std::string said = Start();
    std::optional<std::string> kept;
    if (c.failIt) {
      EXPECT_EQ(said, "");
      EnterScore("2");
      kept = ReadBytes(JournalPath());
      c.failIt(*this);
      said = Said([&] { EnterScore("8"); });
    }
    EXPECT_EQ(said.rfind(line, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.back(), '\n');
    // Told once: later changes fail without a word, and the journal that
    // was there stays as it was.
    EXPECT_EQ(Said([&] {
                EnterScore("9");
                MoveCursorTo(2);
              }),
              "");
    if (kept) {
      EXPECT_EQ(ReadBytes(JournalPath()), *kept);
    } else {
      EXPECT_FALSE(fs::exists(JournalPath()));
    }
    c.mendIt(*this);
    EXPECT_EQ(Said([&] { MoveCursorTo(5); }), "");
    std::optional<JournalState> written = ReadJournal(JournalPath());
    ASSERT_TRUE(written) << "the change after the mend wrote no journal";
    EXPECT_EQ(written->cursorCell, 5);
    EXPECT_EQ(written->scores[0][0], 9);
    EndAsAKill();
  }
}

// The next journal is written under a name of its own beside the journal
// and moved over it: one that a failure left there (here, a file of that
// name) is removed and written afresh, and nothing is left beside the
// journal.
TEST_F(JournalTest, ANextJournalLeftBehindIsWrittenAfresh) {
  EXPECT_EQ(Start(), "");
  EnterScore("3");
  WriteBytes(StateFolder() + "/.journal.update", "left by a write that failed");
  EXPECT_EQ(Said([&] { EnterScore("4"); }), "");
  std::optional<JournalState> written = ReadJournal(JournalPath());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->scores[0][0], 4);
  EXPECT_EQ(StateEntries(), (std::vector<std::string>{"journal", "lock"}));
  EndAsAKill();
}

}  // namespace
