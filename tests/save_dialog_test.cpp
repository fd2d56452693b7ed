// The Save dialog: the path a typed name stands for, the starting folder,
// and the dialog as the user meets it on the headless screen (the name
// selected, typing, Save and Cancel, the question before replacing a file).
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "kernel/paths.h"
#include "shell/save_dialog.h"
#include "shell/shell_windows.h"
#include "tests/support/headless_platform.h"
#include "user/dialog_manager.h"
#include "user/message_box.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

namespace fs = std::filesystem;

// Checks name resolution and the starting folder by direct calls against real files, and the
// dialog itself through scripted input. The dialog tests share a fixture whose owner window,
// platform and target buffer outlive the modal call. An action is queued on the screen before
// GetSaveFileNameW, which returns once the scripted keys have closed the dialog. A step that must
// see a later state queues a further action from inside the current one, so nesting gives the
// order of steps. What an action sees goes into locals that are checked after the dialog has
// ended. The tests also set environment variables, which the whole process shares.
std::u16string U16(const std::string& utf8) { return kernel::ConvertFromUtf8(utf8); }

// A folder of the test's own, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarnel-save-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so once it succeeds `pattern` holds the real
    // folder name. On failure the path is left empty.
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing. remove_all does not follow
    // symbolic links, so links that form a loop are removed as plain entries.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::u16string u16() const { return U16(path_); }
  // Creates the file or replaces its content. The temporary stream closes at the end of the
  // statement, so the bytes are in the file when the call returns.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name) << bytes;
  }

 private:
  std::string path_;
};

TEST(ResolveSaveNameTest, TypedNamesBecomePaths) {
  TempFolder folder;
  fs::create_directory(folder.path() + "/sub");
  // The pipe carries the default extension in its name, so a typed "pipe" meets it only if the
  // extension is added before the kind of entry is checked.
  ASSERT_EQ(mkfifo((folder.path() + "/pipe.txt").c_str(), 0600), 0);
  // The relative target is the link's own name, so following it never reaches a file. The link can
  // be made although its target does not exist yet.
  fs::create_symlink("loop.txt", folder.path() + "/loop.txt");
  const std::u16string base = folder.u16();
  struct Case {
    const char* name;
    std::u16string typed;
    std::u16string defaultExtension;
    shell::SaveNameVerdict verdict;
    std::u16string path;  // for Ok
    // Measured from the end because the length of the temporary folder's path is not fixed.
    size_t extensionAt;   // from the path's end: 0 for none, else the extension's length
  };
  // The long names sit around the usual limit of 255 bytes for one folder entry. 252 x's are
  // within it as typed, but ".txt" makes them 256. 255 y's as a folder on the way still pass, and
  // that folder does not exist, so a missing folder is no ground for refusal here.
  const Case cases[] = {
      {"a plain name", u"Untitled.txt", u".txt", shell::SaveNameVerdict::Ok, base + u"/Untitled.txt", 3},
      {"a name without an extension gets it", u"round", u".txt", shell::SaveNameVerdict::Ok,
       base + u"/round.txt", 3},
      {"the extension without its dot", u"round", u"txt", shell::SaveNameVerdict::Ok, base + u"/round.txt",
       3},
      {"another extension is kept", u"round.csv", u".txt", shell::SaveNameVerdict::Ok, base + u"/round.csv",
       3},
      {"a leading dot is no extension", u".hidden", u".txt", shell::SaveNameVerdict::Ok,
       base + u"/.hidden.txt", 3},
      {"no default extension", u"round", u"", shell::SaveNameVerdict::Ok, base + u"/round", 0},
      {"blanks around the name go", u"  round.txt ", u".txt", shell::SaveNameVerdict::Ok,
       base + u"/round.txt", 3},
      {"a Japanese name", u"山田の記録", u".txt", shell::SaveNameVerdict::Ok, base + u"/山田の記録.txt", 3},
      {"an absolute path is honoured", u"/elsewhere/x.txt", u".txt", shell::SaveNameVerdict::Ok,
       u"/elsewhere/x.txt", 3},
      {"a name inside a sub-folder", u"sub/x", u".txt", shell::SaveNameVerdict::Ok, base + u"/sub/x.txt", 3},
      {"nothing typed", u"", u".txt", shell::SaveNameVerdict::Empty, u"", 0},
      {"only blanks", u"   ", u".txt", shell::SaveNameVerdict::Empty, u"", 0},
      {"a folder", u"sub", u"", shell::SaveNameVerdict::Folder, u"", 0},
      {"a folder by its full path", base, u"", shell::SaveNameVerdict::Folder, u"", 0},
      {"a trailing slash", u"new/", u".txt", shell::SaveNameVerdict::Folder, u"", 0},
      {"the folder itself", u".", u".txt", shell::SaveNameVerdict::Folder, u"", 0},
      {"the folder above", u"..", u".txt", shell::SaveNameVerdict::Folder, u"", 0},
      {"a pipe's name, the extension added", u"pipe", u".txt", shell::SaveNameVerdict::NotAFile, u"", 0},
      {"a link that leads to itself", u"loop", u".txt", shell::SaveNameVerdict::NotAFile, u"", 0},
      {"a lone surrogate", std::u16string(u"a") + char16_t(0xD800), u".txt", shell::SaveNameVerdict::Unusable,
       u"", 0},
      {"a name too long for a folder entry", std::u16string(252, u'x'), u".txt",
       shell::SaveNameVerdict::NameTooLong, u"", 0},
      {"a folder on the way too long for a folder entry", std::u16string(256, u'y') + u"/x", u".txt",
       shell::SaveNameVerdict::NameTooLong, u"", 0},
      {"a folder on the way of the longest length", std::u16string(255, u'y') + u"/x", u".txt",
       shell::SaveNameVerdict::Ok, base + u"/" + std::u16string(255, u'y') + u"/x.txt", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::SavePath out;
    EXPECT_EQ(shell::ResolveSaveName(c.typed, base, c.defaultExtension, &out), c.verdict);
    // For a refused name the verdict alone is checked; the content of `out` is left open.
    if (c.verdict != shell::SaveNameVerdict::Ok) continue;
    EXPECT_EQ(out.path, c.path);
    // The unit just before nameOffset must be a slash, so the offset is the index of a name's
    // first unit.
    EXPECT_EQ(out.path.substr(0, out.nameOffset).back(), u'/');
    // An offset of 0 stands for no extension. Otherwise it points behind the dot: in a path of 30
    // units ending in ".txt" it is 27, and 30 - 27 gives 3.
    EXPECT_EQ(out.extensionOffset ? out.path.size() - out.extensionOffset : 0, c.extensionAt);
  }
}

// A folder made under `base` whose path is `units` characters long.
std::string FolderOfLength(const std::string& base, size_t units) {
  std::string path = base;
  // Each round adds a slash and at most 200 letters, which keeps every folder name under the usual
  // 255 byte limit. With a base of 40 and a goal of 257, the first round reaches 241 and the
  // second adds a slash and 15 letters. A base that already has the length is returned as it is.
  while (path.size() < units) {
    size_t left = units - path.size() - 1;
    path += "/" + std::string(std::min<size_t>(left, 200), 'd');
  }
  fs::create_directories(path);
  return path;
}

// What ReportDocumentsSetting writes.
std::string Report() {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  kernel::ReportDocumentsSetting(out);
  // Closing the stream flushes it and brings `text` and `size` up to date, so they are read after
  // this. The buffer then belongs to the caller, who must free it.
  std::fclose(out);
  std::string report(text, size);
  std::free(text);
  return report;
}

TEST(DocumentsFolderTest, ComesFromTheSettingTheXdgFolderOrHome) {
  TempFolder home;
  fs::create_directories(home.path() + "/.config");
  fs::create_directory(home.path() + "/書類");
  fs::create_directory(home.path() + "/rounds");
  std::ofstream(home.path() + "/a file") << "not a folder";
  // With XDG_CONFIG_HOME unset the configuration is looked up under HOME, which the cases below
  // point at the temporary folder.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("TARNEL_DOCUMENTS");
  // The longest folder a saved file's path of MAX_PATH units leaves room
  // for: a slash, one character and the terminator.
  const size_t longest = MAX_PATH - 3;
  // Both long folders really exist, 257 and 258 units long with a MAX_PATH of 260. The longer one
  // can therefore be refused for its length alone, not for being missing.
  const std::string longestFolder = FolderOfLength(home.path() + "/long", longest);
  const std::string tooLong = FolderOfLength(home.path() + "/longer", longest + 1);
  ASSERT_EQ(U16(longestFolder).size(), longest);
  ASSERT_EQ(U16(tooLong).size(), longest + 1);
  // getpwuid returns storage that a later call may overwrite. The case table copies pw_dir into a
  // string before the code under test runs.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string xdg = "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n";
  const std::string documents = home.path() + "/書類";
  struct Case {
    const char* name;
    std::string userDirs;                // the contents of user-dirs.dirs
    // nullopt removes the variable, while an empty string sets it to nothing; the two are separate
    // cases.
    std::optional<std::string> setting;  // TARNEL_DOCUMENTS
    std::string expected;
    // Empty when the setting is accepted or absent, and then the report must be empty too. A case
    // with a problem must also have a setting, because the expected line dereferences it.
    std::string problem;  // the words after the setting's value in the line at start
    bool homeUnset = false;
  };
  // The cases for a refused setting also have an XDG folder, so the fallback shows as that folder
  // and cannot be mistaken for HOME. The relative case uses ".", which is a folder, so that its
  // being relative is the reason for refusal.
  const Case cases[] = {
      {"no user-dirs.dirs: HOME", "", std::nullopt, home.path(), ""},
      {"the XDG folder under HOME", xdg, std::nullopt, documents, ""},
      {"an XDG folder that is not there: HOME", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n", std::nullopt,
       home.path(), ""},
      {"an absolute XDG folder", "# comment\nXDG_DOCUMENTS_DIR=\"" + home.path() + "/.config\"\n",
       std::nullopt, home.path() + "/.config", ""},
      {"the setting wins", xdg, home.path() + "/rounds/", home.path() + "/rounds", ""},
      {"a setting as long as a folder can be", xdg, longestFolder, longestFolder, ""},
      {"an empty setting is no setting", xdg, "", documents, ""},
      {"a setting that does not exist", xdg, home.path() + "/missing", documents, "does not exist"},
      {"a setting that is a file", xdg, home.path() + "/a file", documents, "is not a folder"},
      {"a relative setting, even of a folder", xdg, ".", documents, "is not an absolute path"},
      {"a setting too long for a saved file's path", xdg, tooLong, documents,
       "is longer than the " + std::to_string(longest) + " characters a saved file's folder can have"},
      {"a setting that is not UTF-8", xdg, home.path() + "/\xff", documents, "is not UTF-8"},
      {"HOME unset: the password database's home", "", std::nullopt, user->pw_dir, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is no error. A case with empty `userDirs` thus runs with
    // no file at all, not with an empty one or the previous case's.
    fs::remove(home.path() + "/.config/user-dirs.dirs");
    if (!c.userDirs.empty()) std::ofstream(home.path() + "/.config/user-dirs.dirs") << c.userDirs;
    if (c.setting)
      setenv("TARNEL_DOCUMENTS", c.setting->c_str(), 1);
    else
      unsetenv("TARNEL_DOCUMENTS");
    if (c.homeUnset) {
      unsetenv("HOME");
      // The user's own user-dirs.dirs stays out of it.
      setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    } else {
      setenv("HOME", home.path().c_str(), 1);
    }
    EXPECT_EQ(kernel::DocumentsFolder(), U16(c.expected));
    EXPECT_EQ(kernel::DocumentsSettingProblem(), c.problem);
    EXPECT_EQ(Report(), c.problem.empty() ? ""
                                          : "tarnel: TARNEL_DOCUMENTS=" + *c.setting + " " + c.problem +
                                                "; Save As starts in the default folder\n");
    // Undoes what the case without HOME sets, so that a following case would find its
    // configuration through HOME again.
    unsetenv("XDG_CONFIG_HOME");
  }
  unsetenv("TARNEL_DOCUMENTS");
  setenv("HOME", home.path().c_str(), 1);
}

// The line at start is one line whatever the setting holds.
TEST(DocumentsFolderTest, TheLineAtStartIsOneLine) {
  // The path is absolute and valid UTF-8, so it gets as far as the check for existence. In the
  // report the newline and the tab each become a question mark.
  setenv("TARNEL_DOCUMENTS", "/no\nsuch\tfolder", 1);
  EXPECT_EQ(
      Report(),
      "tarnel: TARNEL_DOCUMENTS=/no?such?folder does not exist; Save As starts in the default folder\n");
  unsetenv("TARNEL_DOCUMENTS");
}

class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the temporary folder the dialog's starting folder, so a chosen path can be compared
    // with it. It has to be set before a dialog opens.
    setenv("TARNEL_DOCUMENTS", folder_.path().c_str(), 1);
    owner_ = testing_support::CreateOwnerWindow(DefWindowProcW);
    ASSERT_NE(owner_, nullptr);
    // Lets the work left by creating the owner finish before a test queues its own actions.
    platform_.PumpUntilIdle();
  }
  void TearDown() override { unsetenv("TARNEL_DOCUMENTS"); }

  // Runs the dialog for a record's buffer of `maxFile` units holding
  // `offered`; `inside` runs once it waits. One guard unit behind the
  // buffer must come back untouched: the dialog writes nothing past
  // nMaxFile.
  BOOL Run(const std::function<void()>& inside, DWORD maxFile = MAX_PATH) {
    // The zeros behind the copied name serve as its terminator, so `offered_` must be shorter than
    // `maxFile`. With 260 units the vector has 261, and the guard sits at index 260.
    file_.assign(maxFile + 1, 0);
    file_.back() = kGuard;
    std::copy(offered_.begin(), offered_.end(), file_.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner_;
    ofn.lpstrFile = file_.data();
    ofn.nMaxFile = maxFile;
    ofn.lpstrDefExt = u".txt";
    // Queued before the call because GetSaveFileNameW does not return until the dialog ends. The
    // action, or one it queues, must therefore supply the keys that close it.
    platform_.screen().PushAction(inside);
    BOOL result = GetSaveFileNameW(&ofn);
    // The record is local to this method, so the offset is kept in the fixture for the test to
    // check.
    fileOffset_ = ofn.nFileOffset;
    platform_.PumpUntilIdle();
    EXPECT_EQ(file_.back(), kGuard) << "the dialog wrote past the record's buffer";
    return result;
  }

  // The innermost open modal window when it is of this class.
  static user::Window* TopModalOfClass(std::u16string_view name) {
    user::ModalLoop* loop = user::TopModal();
    user::Window* window = loop ? loop->window() : nullptr;
    return window && window->windowClass->name == name ? window : nullptr;
  }
  // Null while a message box lies over the dialog, because just the innermost modal loop is looked
  // at. Tests use this to tell when the box has gone.
  static user::Window* Dialog() { return TopModalOfClass(user::kDialogClass); }
  static user::Window* Box() { return TopModalOfClass(user::kMessageBoxClass); }
  // Reads up to the first zero unit. After a cancelled dialog this is still the offered name.
  std::u16string Chosen() const { return file_.data(); }

  // Declared before the platform, so it is destroyed after it: the folder is still there while the
  // platform shuts down.
  TempFolder folder_;
  testing_support::HeadlessPlatform platform_;
  HWND owner_ = nullptr;
  std::u16string offered_ = u"Untitled.txt";
  static constexpr WCHAR kGuard = u'#';
  // The initial size serves the tests that fill in a record themselves; Run sizes the buffer anew
  // for its own call.
  std::vector<WCHAR> file_ = std::vector<WCHAR>(MAX_PATH);
  WORD fileOffset_ = 0;
};

TEST_F(SaveDialogTest, OpensFullScreenWithTheNameSelectedTheFolderAndItsSoftKeys) {
  std::string tree;
  std::u16string focusedText, title;
  // 9 is neither expected value, so an EM_GETSEL that writes nothing makes the checks fail.
  DWORD start = 9, end = 9;
  gdi::Rect rect;
  std::vector<std::u16string> softKeys;
  EXPECT_TRUE(Run([&] {
    user::Window* dialog = Dialog();
    // A failed ASSERT in an action leaves the lambda, not the test, and the key that closes the
    // dialog is then not pushed.
    ASSERT_NE(dialog, nullptr);
    rect = dialog->rect;
    title = user::ActiveWindow()->title;
    tree = testing_support::DumpWindowTree();
    user::Window* focus = user::FocusWindow();
    ASSERT_NE(focus, nullptr);
    focusedText = focus->title;
    SendMessageW(focus->handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    for (const shell::MenuBarButton& b : shell::MenuBarDataOf(shell::MenuBarOf(dialog))->buttons)
      softKeys.push_back(b.text);
    platform_.PushKey(VK_F1);  // 保存
  }));
  EXPECT_EQ(title, u"名前を付けて保存");
  EXPECT_EQ(rect, (gdi::Rect{0, 26, 240, 294}));
  EXPECT_EQ(focusedText, u"Untitled.txt");
  EXPECT_EQ(start, 0u);
  // "Untitled.txt" has 12 units, so a selection from 0 to 12 covers the extension too.
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(softKeys, (std::vector<std::u16string>{u"保存", u"キャンセル"}));
  EXPECT_NE(tree.find(folder_.path()), std::string::npos) << tree;  // the folder is shown
  EXPECT_EQ(Chosen(), folder_.u16() + u"/Untitled.txt");
  // The name starts one unit behind the folder because of the slash: for a folder of 30 units the
  // slash is at index 30 and the name at 31.
  EXPECT_EQ(fileOffset_, folder_.u16().size() + 1);
}

TEST_F(SaveDialogTest, TheAnswerFollowsWhatTheUserDid) {
  folder_.Write("kept.txt", "old");
  fs::create_directory(folder_.path() + "/sub");
  struct Case {
    const char* name;
    std::function<void(testing_support::HeadlessPlatform&)> act;
    BOOL answer;
    std::u16string chosen;  // for TRUE, inside the folder
  };
  // The text is captured by value because the returned function runs after this call and its
  // argument are gone. Return in the name field acts as Save.
  auto type = [](const std::u16string& text) {
    return [text](testing_support::HeadlessPlatform& p) {
      p.PushText(text);
      p.PushKey(VK_RETURN);
    };
  };
  const Case cases[] = {
      {"Save at once keeps the offered name", [](auto& p) { p.PushKey(VK_F1); }, TRUE, u"/Untitled.txt"},
      {"a typed name replaces the selection", type(u"round7"), TRUE, u"/round7.txt"},
      {"the Cancel soft key", [](auto& p) { p.PushKey(VK_F2); }, FALSE, u""},
      {"Escape", [](auto& p) { p.PushKey(VK_ESCAPE); }, FALSE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run refills the buffer with the offered name, so a case does not start from the path chosen
    // by the one before.
    BOOL answer = Run([&] { c.act(platform_); });
    EXPECT_EQ(answer, c.answer);
    if (answer) {
      EXPECT_EQ(Chosen(), folder_.u16() + c.chosen);
    }
  }
}

TEST_F(SaveDialogTest, AnExistingFileIsReplacedOnlyAfterYes) {
  folder_.Write("Untitled.txt", "last round");
  std::u16string question;
  std::vector<std::u16string> buttons;
  bool backInTheDialog = false;
  // No returns to the dialog; the second Save then asks again, and Yes
  // chooses the file.
  EXPECT_TRUE(Run([&] {
    platform_.PushKey(VK_F1);
    // Runs once the question waits for input. The action nested in it runs after No has closed the
    // box and the dialog waits again.
    platform_.screen().PushAction([&] {
      user::Window* box = Box();
      ASSERT_NE(box, nullptr);
      question = box->title;
      for (user::Window* child : box->children) buttons.push_back(child->title);
      // The box opens with Yes as the button Return presses, so Right is needed to reach No. The
      // second time Return alone answers Yes.
      platform_.PushKey(VK_RIGHT);  // いいえ
      platform_.PushKey(VK_RETURN);
      platform_.screen().PushAction([&] {
        backInTheDialog = Dialog() != nullptr && !Box() && user::FocusWindow() &&
                          user::FocusWindow()->title == u"Untitled.txt";
        // Both keys are queued together: F1 brings up the question, and Return is then taken by
        // the box.
        platform_.PushKey(VK_F1);
        platform_.PushKey(VK_RETURN);  // はい
      });
    });
  }));
  EXPECT_EQ(question, u"名前を付けて保存");
  EXPECT_EQ(buttons, (std::vector<std::u16string>{u"はい", u"いいえ"}));
  EXPECT_TRUE(backInTheDialog);
  EXPECT_EQ(Chosen(), folder_.u16() + u"/Untitled.txt");
}

TEST_F(SaveDialogTest, TheQuestionNamesTheFile) {
  folder_.Write("Untitled.txt", "last round");
  bool named = false;
  Run([&] {
    platform_.PushKey(VK_F1);
    platform_.screen().PushAction([&] {
      std::string tree = testing_support::DumpWindowTree();
      user::Window* box = Box();
      ASSERT_NE(box, nullptr);
      // The box's text is drawn, not a window's: look for its ink in the box.
      int ink = 0;
      // Scans a strip twelve rows high, set in 8 pixels from the box's sides. A pixel counts as
      // ink when its low byte is below 0x80, and one such pixel is enough.
      for (int y = box->rect.top + 8; y < box->rect.top + 20; ++y)
        for (int x = box->rect.left + 8; x < box->rect.right - 8; ++x)
          ink += (platform_.Pixel(x, y) & 0xFF) < 0x80;
      named = ink > 0;
      platform_.PushKey(VK_ESCAPE);  // no Cancel: Escape does nothing in a Yes/No box
      // Right and Return answer No, which leads back to the dialog, and F2 then cancels it.
      platform_.PushKey(VK_RIGHT);
      platform_.PushKey(VK_RETURN);
      platform_.PushKey(VK_F2);
    });
  });
  EXPECT_TRUE(named);
}

// A name the dialog cannot take keeps it open, and a message box over it
// says why; after OK the name is back, all selected, so that the next one
// typed replaces it and saves.
TEST_F(SaveDialogTest, ARefusedNameSaysWhyAndTheDialogStays) {
  fs::create_directory(folder_.path() + "/sub");
  ASSERT_EQ(mkfifo((folder_.path() + "/pipe.txt").c_str(), 0600), 0);
  // The links point at each other, so neither leads to a file. This differs from the self-link of
  // the name test, which a check of a single step could catch.
  fs::create_symlink("loop-b.txt", folder_.path() + "/loop-a.txt");
  fs::create_symlink("loop-a.txt", folder_.path() + "/loop-b.txt");
  struct Case {
    const char* name;
    std::u16string typed;
    std::u16string text;  // the box's
  };
  // A folder is reported as typed, but the pipe and the link with their extension, since that is
  // the entry that would be replaced. 100 Japanese characters take 300 bytes in UTF-8, over the
  // limit for an entry although they are just 100 units. 250 x's and ".txt" make 254, which an
  // entry can hold, but with the folder in front the path exceeds 259 units.
  const Case cases[] = {
      {"nothing but a blank", u" ", u"ファイル名を入力してください。"},
      {"a folder's name", u"sub", u"sub はフォルダーです。ファイルの名前を入力してください。"},
      {"the folder above", u"..", u".. はフォルダーです。ファイルの名前を入力してください。"},
      {"a name that ends with a slash", u"new/",
       u"new/ はフォルダーです。ファイルの名前を入力してください。"},
      {"a pipe's name", u"pipe", u"pipe.txt はファイルではないので、置き換えられません。"},
      {"a loop of two links", u"loop-a", u"loop-a.txt はファイルではないので、置き換えられません。"},
      {"300 characters", std::u16string(300, u'x'), u"ファイル名が長すぎます。短い名前を入力してください。"},
      {"a folder of 100 Japanese characters on the way", std::u16string(100, u'山') + u"/x",
       u"ファイル名が長すぎます。短い名前を入力してください。"},
      {"a lone surrogate", std::u16string(u"a") + char16_t(0xDC00),
       u"この名前は使えません。ほかの名前を入力してください。"},
      {"a path longer than the program's buffer", std::u16string(250, u'x'),
       u"パスが長すぎます（259 文字まで）。短い名前を入力してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string caption, text, nameAfter;
    std::vector<std::u16string> buttons;
    DWORD start = 9, end = 9;
    bool backInTheDialog = false;
    BOOL answer = Run([&] {
      platform_.PushText(c.typed);
      platform_.PushKey(VK_RETURN);
      platform_.screen().PushAction([&] {
        user::Window* box = Box();
        ASSERT_NE(box, nullptr);
        caption = box->title;
        text = user::MessageBoxText(box);
        for (user::Window* child : box->children) buttons.push_back(child->title);
        platform_.PushKey(VK_RETURN);  // OK
        // Queued behind the OK key, so it runs when the dialog waits again and can look at the
        // restored name and its selection.
        platform_.screen().PushAction([&] {
          backInTheDialog = Dialog() != nullptr && !Box();
          if (user::Window* focus = user::FocusWindow()) {
            nameAfter = focus->title;
            SendMessageW(focus->handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
          }
          // Typed without clearing the field first. If the refused name were not fully selected,
          // some of it would remain and the chosen path would not be round.txt.
          platform_.PushText(u"round");
          platform_.PushKey(VK_RETURN);
        });
      });
    });
    EXPECT_EQ(caption, u"名前を付けて保存");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(buttons, std::vector<std::u16string>{u"OK"});
    EXPECT_TRUE(backInTheDialog);
    // The field shows the name as typed, without the default extension: "pipe" comes back,
    // although the message speaks of "pipe.txt".
    EXPECT_EQ(nameAfter, c.typed);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, c.typed.size());
    EXPECT_TRUE(answer);
    EXPECT_EQ(Chosen(), folder_.u16() + u"/round.txt");
  }
}

// The record's buffer takes a path of nMaxFile - 1 units and its
// terminator: a path of that length is chosen and fills the buffer to its
// last unit; one a unit longer is refused with the most the buffer takes,
// and the dialog stays.
TEST_F(SaveDialogTest, APathFillsTheBufferToItsLastUnitAndNoFurther) {
  const std::u16string folder = folder_.u16() + u"/";
  // Leaves 40 units behind the folder and its slash. The names tried stay far below the limit for
  // a folder entry, so the size of the buffer alone decides.
  const DWORD maxFile = static_cast<DWORD>(folder.size()) + 40;
  struct Case {
    const char* name;
    size_t pathLength;
    bool chosen;
  };
  const Case cases[] = {
      {"a path of nMaxFile - 1 units", maxFile - 1, true},
      {"a path of nMaxFile units", maxFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 4 stands for ".txt". With a folder of 24 units including its slash, `maxFile` is 64: the
    // path of 63 units gets 35 x's, and the path of 64 gets 36.
    const std::u16string name = std::u16string(c.pathLength - folder.size() - 4, u'x') + u".txt";
    ASSERT_EQ((folder + name).size(), c.pathLength);
    std::u16string refusal;
    bool backInTheDialog = false;
    BOOL answer = Run(
        [&] {
          platform_.PushText(name);
          platform_.PushKey(VK_RETURN);
          platform_.screen().PushAction([&] {
            user::Window* box = Box();
            // An accepted name opens no box, so this action must do nothing in that case, and
            // `refusal` stays empty.
            if (!box) return;
            refusal = user::MessageBoxText(box);
            platform_.PushKey(VK_RETURN);  // OK
            platform_.screen().PushAction([&] {
              backInTheDialog = Dialog() != nullptr && !Box();
              platform_.PushKey(VK_F2);  // キャンセル
            });
          });
        },
        maxFile);
    EXPECT_EQ(answer, c.chosen);
    if (c.chosen) {
      EXPECT_EQ(Chosen(), folder + name);
      // The last unit the dialog may write holds the terminator; the guard comes directly behind
      // it.
      EXPECT_EQ(file_[maxFile - 1], 0);
      EXPECT_EQ(refusal, u"");
    } else {
      EXPECT_EQ(refusal, u"パスが長すぎます（" + U16(std::to_string(maxFile - 1)) +
                             u" 文字まで）。短い名前を入力してください。");
      EXPECT_TRUE(backInTheDialog);
      EXPECT_EQ(Chosen(), offered_);  // the record's buffer as it was offered
    }
  }
}

// A bad record opens no dialog: with no input scripted, one would fail
// the run.
TEST_F(SaveDialogTest, ABadRecordIsRefused) {
  // A window is created and destroyed to get a handle that once was valid, rather than a made-up
  // number.
  HWND stale = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 40, 20, 20, owner_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(stale, nullptr);
  ASSERT_TRUE(DestroyWindow(stale));
  struct Case {
    const char* name;
    // Changes one field of an otherwise good record, so the expected error can be traced to that
    // field.
    std::function<void(OPENFILENAMEW&)> spoil;
    DWORD error;
  };
  const Case cases[] = {
      {"a record of another size", [](OPENFILENAMEW& r) { r.lStructSize = sizeof(r) - 4; },
       ERROR_INVALID_PARAMETER},
      {"no buffer", [](OPENFILENAMEW& r) { r.lpstrFile = nullptr; }, ERROR_INVALID_PARAMETER},
      {"a buffer of no size", [](OPENFILENAMEW& r) { r.nMaxFile = 0; }, ERROR_INVALID_PARAMETER},
      {"an owner that is no window", [&](OPENFILENAMEW& r) { r.hwndOwner = stale; },
       ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner_;
    ofn.lpstrFile = file_.data();
    ofn.nMaxFile = MAX_PATH;
    c.spoil(ofn);
    // Cleared before the call so that an error left by an earlier case cannot pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetSaveFileNameW(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A child window's dialog is owned by its top-level window, which is
// disabled while the dialog is open.
TEST_F(SaveDialogTest, AChildWindowsDialogIsOwnedByItsTopLevelWindow) {
  HWND child = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 20, 20, owner_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(child, nullptr);
  // Both flags start as the opposite of what is expected, so the test fails if the action never
  // runs.
  bool ownerDisabled = false, childDisabled = true;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = child;
  ofn.lpstrFile = file_.data();
  ofn.nMaxFile = MAX_PATH;
  platform_.screen().PushAction([&] {
    ASSERT_NE(Dialog(), nullptr);
    ownerDisabled = !user::FromHandle(owner_)->enabled;
    // Looks at the child's own flag, which stays set: the dialog disables the top-level window and
    // leaves its children's flags alone.
    childDisabled = !user::FromHandle(child)->enabled;
    platform_.PushKey(VK_F2);  // キャンセル
  });
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_TRUE(ownerDisabled);
  EXPECT_FALSE(childDisabled);
  // The owner must be enabled again once the dialog has ended, after a cancel as well; otherwise
  // it would take no more input.
  EXPECT_TRUE(user::FromHandle(owner_)->enabled);
}

}  // namespace
