// The score keypad as the user meets it: opened by Enter on the real main
// window, driven with keys, taps and typed text, confirmed with the soft
// keys, and its value stored for the cursor's player and hole.
#include <gtest/gtest.h>

#include <string>

#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "resources/resource.h"
#include "shell/shell_windows.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::kClientTop;
using testing_support::kTitleBarHeight;
using testing_support::ProgramTest;

// The screen point at the middle of a keypad key, from its place in dialog
// units (x * 6 / 4, y * 12 / 8 pixels).
struct Point {
  int x, y;
};
Point KeyCentre(int column, int row) {
  static const int kColumnX[] = {15, 53, 90};
  static const int kRowY[] = {21, 45, 69, 93};
  int left = kColumnX[column] * 6 / 4, top = kRowY[row] * 12 / 8;
  return {left + 35 * 6 / 4 / 2, kTitleBarHeight + top + 18 * 12 / 8 / 2};
}

class ScoreEntryTest : public ProgramTest {
 protected:
  // Opens the keypad with Enter, runs `whileOpen` inside its loop, then
  // pushes `close` (a key) and pumps until the keypad has ended.
  void WithKeypad(const std::function<void(HWND)>& whileOpen, UINT closeKey) {
    platform_.PushKey(VK_RETURN);
    WhenIdle([&] {
      HWND dialog = OpenModal();
      ASSERT_NE(dialog, nullptr) << "the keypad did not open";
      whileOpen(dialog);
      platform_.PushKey(closeKey);
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr) << "the keypad is still open";
  }

  // Types keys while a key button has the focus: each digit or "C" presses
  // the button of that text.
  void TypeKeys(const std::string& keys) {
    for (char key : keys) platform_.PushKey(static_cast<uint32_t>(key));
  }
};

TEST_F(ScoreEntryTest, OpensFullScreenWithZeroTheKeyOneFocusedAndItsSoftKeys) {
  WithKeypad(
      [&](HWND dialog) {
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 26);
        EXPECT_EQ(r.right, 240);
        EXPECT_EQ(r.bottom, 294);
        EXPECT_EQ(ItemText(dialog, IDC_SCORE_EDIT), u"0");
        ASSERT_NE(user::FocusWindow(), nullptr);
        EXPECT_EQ(user::FocusWindow()->handle, GetDlgItem(dialog, IDC_KEY_1));
        EXPECT_EQ(user::ActiveWindow()->title, u"Dialog");
        // The main window waits disabled under it.
        EXPECT_FALSE(user::FromHandle(main_)->enabled);
        // The soft keys of its menu bar, not of the empty one the shell made.
        shell::MenuBarData* bar = shell::MenuBarDataOf(shell::MenuBarOf(user::FromHandle(dialog)));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->buttons.size(), 2u);
        EXPECT_EQ(bar->buttons[0].text, u"OK");
        EXPECT_EQ(bar->buttons[1].text, u"キャンセル");
        EXPECT_TRUE(user::IsShown(shell::MenuBarOf(user::FromHandle(dialog))));
      },
      VK_ESCAPE);
  EXPECT_TRUE(user::FromHandle(main_)->enabled);
}

TEST_F(ScoreEntryTest, KeysBuildTheNumberInTheField) {
  struct Case {
    const char* keys;  // typed while a key has the focus; C is the clear key
    const char16_t* shown;
  };
  const Case cases[] = {
      {"", u"0"},
      {"12", u"12"},
      {"12C", u"0"},
      {"12C0", u"0"},
      {"12C07", u"7"},
      {"40", u"40"},
      {"00", u"0"},
      {"99999999", u"99999999"},
      {"999999999", u"99999999"},  // a ninth digit is ignored
      {"123456789", u"12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::u16string shown;
    platform_.PushKey(VK_RETURN);
    TypeKeys(c.keys);
    WhenIdle([&] {
      HWND dialog = OpenModal();
      ASSERT_NE(dialog, nullptr);
      shown = ItemText(dialog, IDC_SCORE_EDIT);
      platform_.PushKey(VK_ESCAPE);
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(ScoreEntryTest, OkStoresTheValueForTheCursorsPlayerAndHole) {
  struct Case {
    const char* name;
    int cursor;
    int frontNine;
    const char* keys;
    UINT confirm;  // the OK soft key, or Return (IDOK wherever the focus is)
    int player, hole, value;
  };
  const Case cases[] = {
      {"player 2, hole 2, by the OK soft key", 5, 1, "57", VK_F1, 2, 2, 57},
      {"player 4, hole 18 in the back half, by Return", 35, 0, "4", VK_RETURN, 4, 18, 4},
      {"zero is stored as zero", 0, 1, "", VK_F1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pScorecard->SetScore(c.player, c.hole, 99);
    g_pScorecard->SetModified(0);
    g_cursorCell = c.cursor;
    g_frontNine = c.frontNine;
    platform_.PushKey(VK_RETURN);
    TypeKeys(c.keys);
    platform_.PushKey(c.confirm);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
    EXPECT_EQ(g_enteredScore, c.value);
    EXPECT_EQ(g_pScorecard->GetScore(c.player, c.hole), c.value);
    EXPECT_EQ(g_pScorecard->IsModified(), 1);
  }
}

TEST_F(ScoreEntryTest, TheGridShowsTheScoreAndTheNewTotals) {
  g_cursorCell = 5;  // player 2, hole 2
  platform_.PushKey(VK_RETURN);
  TypeKeys("7");
  platform_.PushKey(VK_F1);
  platform_.PumpUntilIdle();
  EXPECT_EQ(g_pScorecard->GetOutTotal(2), 7);
  // Ink in the score cell (row 1, column 1) and in player 2's OUT cell.
  auto inked = [&](int left, int top) {
    int dark = 0;
    for (int y = top + 1; y < top + 18; ++y)
      for (int x = left + 1; x < left + 40; ++x) dark += (ClientPixel(x, y) & 0xFF) < 0x60;
    return dark;
  };
  EXPECT_GT(inked(110, 58), 0);
  EXPECT_GT(inked(110, 202), 0);
  EXPECT_EQ(inked(150, 58), 0);  // player 3's cell stays blank
}

TEST_F(ScoreEntryTest, AFieldEmptiedByHandReadsAsZero) {
  // Shift+Tab from the key "1" wraps to the field, which selects all; the
  // Backspace empties it; a tap on the key "5" then starts from zero. OK
  // on an emptied field stores 0.
  Point five = KeyCentre(1, 1);
  std::u16string emptied, afterFive;
  platform_.PushKey(VK_RETURN);
  TypeKeys("12");
  platform_.PushKey(VK_TAB, false, true);
  platform_.PushKey(VK_BACK);
  WhenIdle([&] { emptied = ItemText(OpenModal(), IDC_SCORE_EDIT); });
  platform_.PushTap(five.x, five.y);
  WhenIdle([&] {
    afterFive = ItemText(OpenModal(), IDC_SCORE_EDIT);
    SetDlgItemTextW(OpenModal(), IDC_SCORE_EDIT, u"");
  });
  platform_.PushKey(VK_F1);
  platform_.PumpUntilIdle();
  EXPECT_EQ(emptied, u"");
  EXPECT_EQ(afterFive, u"5");
  EXPECT_EQ(g_enteredScore, 0);
  EXPECT_EQ(g_pScorecard->GetScore(1, 1), 0);
  EXPECT_EQ(g_pScorecard->IsModified(), 1);
}

TEST_F(ScoreEntryTest, TheFieldTakesAtMostEightTypedDigits) {
  std::u16string shown;
  platform_.PushKey(VK_RETURN);
  platform_.PushKey(VK_TAB, false, true);  // to the field, its "0" selected
  platform_.PushText(u"123456789x");
  WhenIdle([&] { shown = ItemText(OpenModal(), IDC_SCORE_EDIT); });
  platform_.PushKey(VK_RETURN);
  platform_.PumpUntilIdle();
  EXPECT_EQ(shown, u"12345678");
  EXPECT_EQ(g_enteredScore, 12345678);
  // The field had the focus: the host's text input stops with the keypad.
  EXPECT_FALSE(platform_.screen().TextInput());
}

TEST_F(ScoreEntryTest, OnlyClicksOfTheKeysCountNotTheirOtherNotifications) {
  WithKeypad(
      [&](HWND dialog) {
        struct Case {
          const char* name;
          WPARAM wParam;
          INT_PTR answer;
          const char16_t* shown;
        };
        const Case cases[] = {
            {"a focus notification of the key 5", MAKEWPARAM(IDC_KEY_5, BN_SETFOCUS), FALSE, u"0"},
            {"a double click of the key 5", MAKEWPARAM(IDC_KEY_5, BN_DOUBLECLICKED), FALSE, u"0"},
            {"a change of the field", MAKEWPARAM(IDC_SCORE_EDIT, EN_CHANGE), FALSE, u"0"},
            {"a click of the key 5", MAKEWPARAM(IDC_KEY_5, BN_CLICKED), TRUE, u"5"},
            {"a focus notification of the clear key", MAKEWPARAM(IDC_KEY_CLEAR, BN_KILLFOCUS), FALSE, u"5"},
            {"a click of the clear key", MAKEWPARAM(IDC_KEY_CLEAR, BN_CLICKED), TRUE, u"0"},
        };
        for (const Case& c : cases) {
          SCOPED_TRACE(c.name);
          EXPECT_EQ(ScoreEntryDlgProc(dialog, WM_COMMAND, c.wParam, 0), c.answer);
          EXPECT_EQ(ItemText(dialog, IDC_SCORE_EDIT), c.shown);
        }
      },
      VK_ESCAPE);
}

TEST_F(ScoreEntryTest, CancelEscapeAndCloseStoreNothingAndKeepTheLastValue) {
  struct Case {
    const char* name;
    std::function<void(HWND)> end;
  };
  const Case cases[] = {
      {"the Cancel soft key", [&](HWND) { platform_.PushKey(VK_F2); }},
      {"Escape", [&](HWND) { platform_.PushKey(VK_ESCAPE); }},
      {"the close message", [&](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_enteredScore = 42;
    platform_.PushKey(VK_RETURN);
    TypeKeys("8");
    WhenIdle([&] { c.end(OpenModal()); });
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
    EXPECT_EQ(g_enteredScore, 42);
    EXPECT_EQ(g_pScorecard->GetScore(1, 1), 0);
    EXPECT_EQ(g_pScorecard->IsModified(), 0);
  }
}

TEST_F(ScoreEntryTest, TheDialogAnswersOkCancelAndSixteenForTheClose) {
  HRSRC resource = FindResourceW(g_hInst, MAKEINTRESOURCE(IDD_SCORE_ENTRY), RT_DIALOG);
  auto keypadTemplate = static_cast<LPCDLGTEMPLATEW>(LoadResource(g_hInst, resource));
  struct Case {
    const char* name;
    std::function<void(HWND)> end;
    INT_PTR result;
  };
  const Case cases[] = {
      {"OK", [](HWND d) { PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); }, IDOK},
      {"OK with another notification code",
       [](HWND d) { PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, 3), 0); }, IDOK},
      {"Cancel", [](HWND d) { PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }, IDCANCEL},
      {"the close message", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, 16},
      {"the title bar's ok button", [&](HWND) { platform_.PushTap(230, 13); }, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhenIdle([&] { c.end(OpenModal()); });
    EXPECT_EQ(DialogBoxIndirectParamW(g_hInst, keypadTemplate, main_, ScoreEntryDlgProc, 0), c.result);
  }
}

TEST_F(ScoreEntryTest, AThousandOpeningsLeaveNoWindowsOrDrawingObjectsBehind) {
  platform_.PushKey(VK_RETURN);
  platform_.PushKey(VK_ESCAPE);
  platform_.PumpUntilIdle();
  size_t windows = user::AllWindows().size();
  int objects = gdi::LiveObjectCount();
  int contexts = gdi::LiveDeviceContextCount();
  for (int i = 0; i < 1000; ++i) {
    platform_.PushKey(VK_RETURN);
    platform_.PushKey('3');
    platform_.PushKey(i % 2 ? VK_F1 : VK_F2);
  }
  platform_.PumpUntilIdle();
  EXPECT_EQ(OpenModal(), nullptr);
  EXPECT_EQ(user::AllWindows().size(), windows);
  EXPECT_EQ(gdi::LiveObjectCount(), objects);
  EXPECT_EQ(gdi::LiveDeviceContextCount(), contexts);
  EXPECT_EQ(g_pScorecard->GetScore(1, 1), 3);
}

}  // namespace
