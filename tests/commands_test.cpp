// The commands of the menu bar and the keys: the popups of the soft keys,
// New, OUT/IN, Exit and its question, closes from outside and the
// accelerators through the program's own WinMain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/support/program_fixture.h"
#include "user/message_queue.h"

namespace {

using testing_support::ProgramTest;

class CommandsTest : public ProgramTest {
 protected:
  // Scores on the card, so that closing asks first.
  void Modify() { g_pScorecard->SetScore(1, 1, 4); }

  // The question's box, its caption and its buttons' labels in order.
  static std::vector<std::u16string> BoxButtons(HWND box) {
    std::vector<std::u16string> labels;
    for (user::Window* child : user::FromHandle(box)->children) labels.push_back(child->title);
    return labels;
  }

  bool MainAlive() const { return user::FromHandle(main_) != nullptr; }
};

// ---- Menus ------------------------------------------------------------------

TEST_F(CommandsTest, TheToolsSoftKeyOpensItsMenuAndArrowsSkipTheSeparator) {
  std::u16string highlighted;
  platform_.PushKey(VK_F2);
  WhenIdle([&] { ASSERT_NE(user::TopModal(), nullptr) << "no popup"; });
  platform_.PushKey(VK_DOWN);  // from バージョン情報 over the separator to OUT/IN
  platform_.PushKey(VK_RETURN);
  platform_.PumpUntilIdle();
  EXPECT_EQ(user::TopModal(), nullptr);
  EXPECT_EQ(g_frontNine, 0);
}

TEST_F(CommandsTest, UpFromTheFirstItemWrapsToTheLast) {
  platform_.PushKey(VK_F2);
  platform_.PushKey(VK_UP);  // 名前入力
  platform_.PushKey(VK_UP);  // OUT/IN
  platform_.PushKey(VK_RETURN);
  platform_.PumpUntilIdle();
  EXPECT_EQ(g_frontNine, 0);
}

TEST_F(CommandsTest, ThePopupClosesWithEscapeItsSoftKeyOrATapOutside) {
  struct Case {
    const char* name;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Escape", [&] { platform_.PushKey(VK_ESCAPE); }},
      {"the same soft key", [&] { platform_.PushKey(VK_F2); }},
      {"a tap on the grid", [&] { TapClient(120, 70); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int cursor = g_cursorCell;
    platform_.PushKey(VK_F2);
    WhenIdle([&] {
      ASSERT_NE(user::TopModal(), nullptr);
      c.close();
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(user::TopModal(), nullptr);
    EXPECT_EQ(g_frontNine, 1);
    EXPECT_EQ(g_cursorCell, cursor);  // the closing tap went no further
  }
}

TEST_F(CommandsTest, TheOtherSoftKeyOpensItsOwnMenuInstead) {
  platform_.PushKey(VK_F1);  // File
  platform_.PushKey(VK_F2);  // Tools instead, its first item highlighted
  platform_.PushKey(VK_DOWN);
  platform_.PushKey(VK_RETURN);
  platform_.PumpUntilIdle();
  EXPECT_EQ(g_frontNine, 0);
  EXPECT_TRUE(MainAlive());
}

TEST_F(CommandsTest, TappingTheSoftKeyAndThenAnItemChoosesIt) {
  // The Tools popup stands at the right edge above the bar: バージョン情報
  // (y 213 to 237 with the border), the separator, OUT/IN (245 to 269).
  platform_.PushTap(200, 307);
  platform_.PushTap(225, 256);
  platform_.PumpUntilIdle();
  EXPECT_EQ(g_frontNine, 0);
}

// ---- New and OUT/IN -----------------------------------------------------

TEST_F(CommandsTest, NewClearsTheRoundAndKeepsTheCursorAndTheHalf) {
  Modify();
  g_pScorecard->SetPlayerName(1, u"山田");
  g_cursorCell = 17;
  g_frontNine = 0;
  EXPECT_EQ(SendMessageW(main_, WM_COMMAND, IDM_FILE_NEW, 0), 0);
  EXPECT_EQ(g_pScorecard->GetScore(1, 1), 0);
  EXPECT_EQ(g_pScorecard->GetTotal(1), 0);
  EXPECT_EQ(std::u16string(g_pScorecard->GetPlayerName(1)), u"");
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
  EXPECT_EQ(g_cursorCell, 17);
  EXPECT_EQ(g_frontNine, 0);
  EXPECT_FALSE(user::FromHandle(main_)->update.Empty());
  // No question: the next Exit closes at once.
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  EXPECT_FALSE(MainAlive());
}

TEST_F(CommandsTest, OutInTogglesWhateverTheHighWordAndTwiceComesBack) {
  g_cursorCell = 9;
  EXPECT_EQ(SendMessageW(main_, WM_COMMAND, MAKEWPARAM(IDM_TOOLS_OUT_IN, 0xABCD), 0), 0);
  EXPECT_EQ(g_frontNine, 0);
  EXPECT_FALSE(user::FromHandle(main_)->update.Empty());
  EXPECT_EQ(SendMessageW(main_, WM_COMMAND, IDM_TOOLS_OUT_IN, 0), 0);
  EXPECT_EQ(g_frontNine, 1);
  EXPECT_EQ(g_cursorCell, 9);
}

TEST_F(CommandsTest, AnUnknownCommandChangesNothing) {
  platform_.PumpUntilIdle();
  EXPECT_EQ(SendMessageW(main_, WM_COMMAND, 12345, 0), DefWindowProcW(main_, WM_COMMAND, 12345, 0));
  EXPECT_EQ(g_frontNine, 1);
  EXPECT_TRUE(user::FromHandle(main_)->update.Empty());
  EXPECT_TRUE(MainAlive());
}

// ---- Closing ----------------------------------------------------------------

TEST_F(CommandsTest, ExitWithoutUnsavedScoresClosesAtOnce) {
  g_pScorecard->SetPlayerName(2, u"名前だけ");  // names alone do not ask
  EXPECT_EQ(SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0), 0);
  EXPECT_FALSE(MainAlive());
  int code = -1;
  EXPECT_TRUE(user::QuitPosted(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(CommandsTest, TheQuestionHasItsTextCaptionAndButtonsYesFocused) {
  Modify();
  WhenIdle([&] {
    HWND box = OpenModal();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(user::FromHandle(box)->title, u"確認");
    EXPECT_EQ(BoxButtons(box), (std::vector<std::u16string>{u"はい", u"いいえ", u"キャンセル"}));
    ASSERT_NE(user::FocusWindow(), nullptr);
    EXPECT_EQ(user::FocusWindow()->title, u"はい");
    std::string tree = testing_support::DumpWindowTree();
    EXPECT_NE(tree.find("TarnelMessageBox"), std::string::npos) << tree;
    // The box's line: its caption, then its text as the user reads it.
    EXPECT_NE(tree.find("\"確認\" text \"終了の前に保存しますか？\""), std::string::npos) << tree;
    platform_.PushKey(VK_ESCAPE);
  });
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  EXPECT_TRUE(MainAlive());
}

TEST_F(CommandsTest, TheAnswerDecidesWhetherTheWindowCloses) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;  // in the box
    bool closes;
  };
  const Case cases[] = {
      {"Cancel by Escape", {VK_ESCAPE}, false},
      {"Cancel by its button", {VK_RIGHT, VK_RIGHT, VK_RETURN}, false},
      {"Yes, then Save As cancelled", {VK_RETURN, VK_F2}, false},
      {"Yes by Space, then Save As cancelled", {VK_SPACE, VK_ESCAPE}, false},
      {"No", {VK_RIGHT, VK_RETURN}, true},
      {"No, reached by Tab", {VK_TAB, VK_SPACE}, true},
      {"No, reached leftwards past the first", {VK_LEFT, VK_LEFT, VK_RETURN}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modify();
    WhenIdle([&] {
      ASSERT_NE(OpenModal(), nullptr);
      for (UINT key : c.keys) platform_.PushKey(key);
    });
    SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
    EXPECT_EQ(!MainAlive(), c.closes);
    if (!MainAlive()) break;
    // Everything stays as it was.
    EXPECT_EQ(g_pScorecard->GetScore(1, 1), 4);
    EXPECT_EQ(g_pScorecard->IsModified(), 1);
  }
  EXPECT_FALSE(MainAlive());
}

TEST_F(CommandsTest, ACloseFromOutsideAsksTheSameQuestion) {
  Modify();
  platform_.screen().Push(host::Event{host::EventType::Close});
  bool asked = false;
  WhenIdle([&] {
    HWND box = OpenModal();
    asked = box && user::FromHandle(box)->title == u"確認";
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(MainAlive());
}

TEST_F(CommandsTest, ACloseFromOutsideWhileTheKeypadIsOpenOnlyRaises) {
  Modify();
  int raised = platform_.screen().RaiseCount();
  platform_.PushKey(VK_RETURN);
  platform_.screen().Push(host::Event{host::EventType::Close});
  WhenIdle([&] {
    HWND keypad = OpenModal();
    ASSERT_NE(keypad, nullptr);
    EXPECT_EQ(user::FromHandle(keypad)->title, u"Dialog");  // no question over it
    EXPECT_EQ(user::ActiveWindow()->handle, keypad);
    EXPECT_EQ(platform_.screen().RaiseCount(), raised + 1);
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_TRUE(MainAlive());
  EXPECT_EQ(OpenModal(), nullptr);
}

TEST_F(CommandsTest, ASecondStartBringsTheOpenKeypadToTheFront) {
  // Another window takes the front while the keypad is open; a second
  // start then brings the keypad, not only the main window, back.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = g_hInst;
  wc.lpszClassName = u"Other";
  ASSERT_NE(RegisterClassW(&wc), 0);
  platform_.PushKey(VK_RETURN);
  WhenIdle([&] {
    HWND keypad = OpenModal();
    ASSERT_NE(keypad, nullptr);
    HWND other = CreateWindowExW(0, u"Other", u"Other", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
                                 g_hInst, nullptr);
    ASSERT_EQ(user::ActiveWindow()->handle, other);
    EXPECT_FALSE(CreateMainWindow(g_hInst, SW_SHOW));
    EXPECT_EQ(user::ActiveWindow()->handle, keypad);
    DestroyWindow(other);
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_EQ(OpenModal(), nullptr);
}

// ---- Through the program's own loop ----------------------------------------

// Records what reaches the main window on its way to MainWndProc.
std::vector<MSG> g_reached;       // every message the main window got through WinMain
WNDPROC g_programProc = nullptr;  // MainWndProc, behind the recorder

LRESULT CALLBACK RecordingMainProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_reached.push_back(MSG{hWnd, message, wParam, lParam, 0, {}});
  return g_programProc(hWnd, message, wParam, lParam);
}

class ProgramLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseProgramResources();
    testing_support::ResetProgramState();
    g_reached.clear();
  }

  int Count(UINT message, WPARAM wParam) const {
    int n = 0;
    for (const MSG& m : g_reached) n += m.message == message && m.wParam == wParam;
    return n;
  }

  testing_support::HeadlessPlatform platform_;
};

TEST_F(ProgramLoopTest, CtrlAIsOneCommandAndNoKeyDownAndCtrlQCloses) {
  std::function<void()> install = [] {
    user::Window* main = user::MainWindow();
    g_programProc = main->proc;
    main->proc = RecordingMainProc;
  };
  platform_.screen().PushAction(install);
  // Ctrl is held across both keys.
  platform_.screen().Push({host::EventType::KeyDown, 0, 0, VK_CONTROL, true, false});
  platform_.screen().Push({host::EventType::KeyDown, 0, 0, 'A', true, false});
  platform_.screen().Push({host::EventType::KeyUp, 0, 0, 'A', true, false});
  // Ctrl+A opened About; Return closes it.
  platform_.screen().Push({host::EventType::KeyDown, 0, 0, VK_RETURN, true, false});
  platform_.screen().Push({host::EventType::KeyUp, 0, 0, VK_RETURN, true, false});
  platform_.screen().Push({host::EventType::KeyDown, 0, 0, 'Q', true, false});
  platform_.screen().Push({host::EventType::KeyUp, 0, 0, 'Q', true, false});
  platform_.screen().Push({host::EventType::KeyUp, 0, 0, VK_CONTROL, false, false});
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(FindWindowW(u"QUENDA", u"Tarnel"), nullptr);
  EXPECT_EQ(Count(WM_COMMAND, MAKEWPARAM(IDM_TOOLS_ABOUT, 1)), 1);
  EXPECT_EQ(Count(WM_COMMAND, MAKEWPARAM(IDM_QUIT, 1)), 1);
  EXPECT_EQ(Count(WM_KEYDOWN, 'A'), 0);
  EXPECT_EQ(Count(WM_KEYDOWN, 'Q'), 0);
  EXPECT_EQ(Count(WM_CLOSE, 0), 1);
}

TEST_F(ProgramLoopTest, WinMainAnswersTheQuitMessagesCode) {
  // The program itself always quits with 0; another code shows that the
  // answer is the quit message's and not a constant.
  platform_.screen().PushAction([] { PostQuitMessage(3); });
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 3);
}

TEST_F(ProgramLoopTest, ANoAfterExitEndsWinMainWithZero) {
  platform_.screen().PushAction([] { g_pScorecard->SetScore(1, 1, 5); });
  platform_.PushKey(VK_F1);  // File
  platform_.PushKey(VK_UP);  // wraps to 終了
  platform_.PushKey(VK_RETURN);
  platform_.PushKey(VK_RIGHT);  // いいえ
  platform_.PushKey(VK_RETURN);
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(FindWindowW(u"QUENDA", u"Tarnel"), nullptr);
}

}  // namespace
