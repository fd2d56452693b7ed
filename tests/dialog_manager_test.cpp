// The dialog manager on the headless screen, with the test resources' form:
// the controls made from the template at their places in dialog units, the
// first focus, the dialog keyboard, the owner disabled while the dialog
// runs, and the item functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/resources/test_resource.h"
#include "tests/support/headless_platform.h"
#include "user/dialog_manager.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

// One WM_COMMAND as FormProc heard it: the low word of wParam is the control's id, the high word
// its notification code. Tests read the list after RunForm returns and mostly keep only
// BN_CLICKED, because controls can send other codes through the same message.
struct Command {
  WORD id;
  WORD code;
};

// These are globals because a window procedure is a plain function that can capture nothing. SetUp
// resets all four, so nothing leaks from one test to the next; a test that runs the form several
// times clears g_commands itself.
std::vector<Command> g_commands;     // the WM_COMMANDs the form's procedure got
std::function<void(HWND)> g_onInit;  // runs at WM_INITDIALOG
INT_PTR g_initAnswer = TRUE;         // what WM_INITDIALOG answers
int g_ownerPaints = 0;               // WM_PAINTs of the owner

// Answers TRUE for each WM_COMMAND and FALSE for other messages but WM_INITDIALOG, which leaves
// those to the dialog manager's own handling.
INT_PTR CALLBACK FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (g_onInit) g_onInit(dialog);
      return g_initAnswer;
    case WM_COMMAND:
      // Recorded before EndDialog, so the command that closes the form is in the list too, and a
      // test must expect it or filter it out.
      g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

// Counts the owner's paints, to show that a disabled owner still gets WM_PAINT while the dialog's
// loop runs.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++g_ownerPaints;
    PAINTSTRUCT paint;
    // The BeginPaint and EndPaint pair validates the window. Without it the update region would
    // stay and WM_PAINT would come again and again.
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a headless platform and an owner window. Input and checks are queued as actions
// on the screen before the blocking dialog call and run from inside the dialog's own loop.
class DialogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_commands.clear();
    g_onInit = nullptr;
    g_initAnswer = TRUE;
    g_ownerPaints = 0;
    owner_ = testing_support::CreateOwnerWindow(OwnerProc);
    ASSERT_NE(owner_, nullptr);
    // Handles what creating the owner left in the queue. A paint made here is counted, since
    // g_ownerPaints was zeroed before the window existed, so a test must compare with a count it
    // took itself rather than with 0.
    platform_.PumpUntilIdle();
  }

  // The handle LoadResource gives is the address of the resource's bytes, so the cast is enough
  // and there is nothing to free.
  static LPCDLGTEMPLATEW Template(int id) {
    HMODULE module = GetModuleHandleW(nullptr);
    return static_cast<LPCDLGTEMPLATEW>(
        LoadResource(module, FindResourceW(module, MAKEINTRESOURCE(id), RT_DIALOG)));
  }

  // Runs the form; `whileOpen` runs inside its loop once it waits, and
  // once what it scripted is handled, Escape ends the dialog if it is
  // still open. What is left of the script runs before this returns.
  INT_PTR RunForm(const std::function<void(HWND)>& whileOpen) {
    // Queued before the call below, because DialogBoxIndirectParamW returns only once the dialog
    // has ended. The inner action is queued after `whileOpen` has pushed its keys and actions, and
    // so comes behind them.
    platform_.screen().PushAction([&] {
      user::Window* dialog = user::TopModalWindow();
      // ASSERT_NE needs a function that returns void. This lambda is one, while RunForm itself
      // returns INT_PTR and could not use it.
      ASSERT_NE(dialog, nullptr);
      whileOpen(dialog->handle);
      platform_.screen().PushAction([&] {
        // The script may have ended the dialog already, as Return does. An Escape sent then would
        // go to whatever has the focus outside the dialog.
        if (user::TopModalWindow()) platform_.PushKey(VK_ESCAPE);
      });
    });
    INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template(IDD_TEST_FORM), owner_, FormProc, 0);
    // Queued actions refer to locals of this function and of the calling test, such as `focus` or
    // `start`. They have to run here, while those locals still exist.
    platform_.PumpUntilIdle();
    return result;
  }

  // The id is cut to 16 bits, so it compares with the WORD ids of WM_COMMAND; an id of -1 reads as
  // 65535. The answer 0 means that no window has the focus.
  static int FocusId() {
    user::Window* focus = user::FocusWindow();
    return focus ? static_cast<int>(static_cast<WORD>(focus->id)) : 0;
  }

  testing_support::HeadlessPlatform platform_;
  HWND owner_ = nullptr;
};

TEST_F(DialogManagerTest, ControlsStandAtTheirPlacesInDialogUnits) {
  std::string tree;
  // The tree is taken while the dialog is open, since its windows are gone when RunForm returns.
  RunForm([&](HWND) { tree = testing_support::DumpWindowTree(); });
  // The dialog goes to the work area's corner: 160 x 120 units are
  // 240 x 180 pixels; every item at x * 6 / 4, y * 12 / 8 inside it.
  const char* expected =
      "#32770 id=0 (0,26)-(240,206) style=90C00040 \"Form\"\n"
      "  STATIC id=65535 (6,32)-(96,44) style=50020000 \"ラベル\"\n"
      "  BUTTON id=300 (6,50)-(66,74) style=50010000 \"A\" focus\n"
      "  EDIT id=301 (6,80)-(126,98) style=50810080 \"\"\n"
      "  BUTTON id=302 (72,50)-(132,74) style=50014000 \"B\"\n"
      "  BUTTON id=303 (138,50)-(198,74) style=58010000 \"X\" disabled\n"
      "  EDIT id=304 (6,104)-(66,122) style=50812002 \"\"\n"
      "  STATIC id=305 (150,86)-(180,116) style=50000003 \"\"\n";
  // The expected lines must stand in the dump as one unbroken block, so the order of the controls
  // counts as well as their places. Button A, at 4,16 and 40 x 16 units, is 6,24 and 60 x 24
  // pixels; with the dialog's corner at (0,26) that gives (6,50)-(66,74).
  EXPECT_NE(tree.find(expected), std::string::npos) << tree;
}

TEST_F(DialogManagerTest, TheOwnerIsDisabledWhileTheDialogRunsAndStillPaints) {
  RunForm([&](HWND) {
    EXPECT_FALSE(user::FromHandle(owner_)->enabled);
    int before = g_ownerPaints;
    InvalidateRect(owner_, nullptr, FALSE);
    // InvalidateRect only marks the area, and the paint comes later from the dialog's loop, so the
    // check is queued behind it. `before` is captured by value because this lambda has returned by
    // the time the check runs.
    platform_.screen().PushAction([before] { EXPECT_GT(g_ownerPaints, before); });
  });
  EXPECT_TRUE(user::FromHandle(owner_)->enabled);
  EXPECT_EQ(user::ActiveWindow(), user::FromHandle(owner_));
  EXPECT_EQ(user::TopModal(), nullptr);
}

TEST_F(DialogManagerTest, FocusStartsOnTheFirstTabStopUnlessInitAnswersFalse) {
  int first = 0;
  RunForm([&](HWND) { first = FocusId(); });
  EXPECT_EQ(first, IDC_TEST_BUTTON_A);

  // A procedure that puts the focus itself and answers FALSE keeps it.
  g_initAnswer = FALSE;
  // FormProc calls this before it returns g_initAnswer, so B has the focus by the time the dialog
  // manager sees FALSE.
  g_onInit = [](HWND dialog) {
    user::SetFocusInternal(user::FromHandle(GetDlgItem(dialog, IDC_TEST_BUTTON_B)));
  };
  // `first` still holds A's id from the run above, so a script that never ran would fail the check
  // for B.
  RunForm([&](HWND) { first = FocusId(); });
  EXPECT_EQ(first, IDC_TEST_BUTTON_B);
}

// The tab order is A, edit, B, number and around to A; X lies between B and the number field but
// is disabled. Each case opens a new form, puts the focus on `from` and sends one key.
TEST_F(DialogManagerTest, TheKeyboardMovesAmongTabStopsAndConfirms) {
  struct Case {
    const char* name;
    int from;  // the control with the focus first
    UINT key;
    bool shift;
    int to;                     // the focus afterwards; 0 when the key ended the dialog
    std::vector<WORD> clicked;  // the commands the procedure heard, the closing Cancel included
  };
  // RunForm's Escape arrives as a Cancel command. Cases that leave the dialog open therefore end
  // their list with it, while those whose key closes the dialog hear only that key's command.
  const WORD kClose = IDCANCEL;
  const Case cases[] = {
      {"Tab to the next tab stop", IDC_TEST_BUTTON_A, VK_TAB, false, IDC_TEST_EDIT, {kClose}},
      {"Tab around from the last", IDC_TEST_NUMBER, VK_TAB, false, IDC_TEST_BUTTON_A, {kClose}},
      {"Tab skips the disabled button", IDC_TEST_BUTTON_B, VK_TAB, false, IDC_TEST_NUMBER, {kClose}},
      {"Shift+Tab back around", IDC_TEST_BUTTON_A, VK_TAB, true, IDC_TEST_NUMBER, {kClose}},
      {"Down as Tab", IDC_TEST_BUTTON_A, VK_DOWN, false, IDC_TEST_EDIT, {kClose}},
      {"Right on a button as Tab", IDC_TEST_BUTTON_A, VK_RIGHT, false, IDC_TEST_EDIT, {kClose}},
      {"Up out of an edit", IDC_TEST_EDIT, VK_UP, false, IDC_TEST_BUTTON_A, {kClose}},
      {"Left inside an edit stays there", IDC_TEST_EDIT, VK_LEFT, false, IDC_TEST_EDIT, {kClose}},
      {"Return on a button is OK", IDC_TEST_BUTTON_B, VK_RETURN, false, 0, {IDOK}},
      {"Return in an edit is OK", IDC_TEST_EDIT, VK_RETURN, false, 0, {IDOK}},
      {"Escape is Cancel", IDC_TEST_BUTTON_A, VK_ESCAPE, false, 0, {IDCANCEL}},
      {"Space presses the focused button",
       IDC_TEST_BUTTON_B,
       VK_SPACE,
       false,
       IDC_TEST_BUTTON_B,
       {IDC_TEST_BUTTON_B, kClose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_commands.clear();
    // -1 is neither a control's id nor the 0 of an ended dialog, so it shows that the action below
    // never ran.
    int focus = -1;
    RunForm([&](HWND dialog) {
      user::SetFocusInternal(user::FromHandle(GetDlgItem(dialog, c.from)));
      platform_.PushKey(c.key, false, c.shift);
      // TopModal is asked first because the focus may be back on the owner after the dialog ends,
      // and FocusId would then report that window's id.
      platform_.screen().PushAction([&] { focus = user::TopModal() ? FocusId() : 0; });
    });
    std::vector<WORD> clicked;
    for (const Command& command : g_commands)
      if (command.code == BN_CLICKED) clicked.push_back(command.id);
    EXPECT_EQ(focus, c.to);
    EXPECT_EQ(clicked, c.clicked);
  }
}

TEST_F(DialogManagerTest, AnEditFocusedByKeyboardSelectsAllItsText) {
  // Both start at 9, which differs from the expected 0 and 3, so the test fails if EM_GETSEL
  // writes nothing.
  DWORD start = 9, end = 9;
  RunForm([&](HWND dialog) {
    SetDlgItemTextW(dialog, IDC_TEST_EDIT, u"abc");
    // The focus starts on A, so one Tab reaches the edit by the keyboard path. Setting the focus
    // directly would not test the same thing.
    platform_.PushKey(VK_TAB);
    platform_.screen().PushAction([&, dialog] {
      SendDlgItemMessageW(dialog, IDC_TEST_EDIT, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                          reinterpret_cast<LPARAM>(&end));
    });
  });
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);
}

// The focus is on a button here, so the character is matched against button texts. In an edit the
// same key is text, which the next test covers.
TEST_F(DialogManagerTest, ATypedCharacterPressesTheButtonOfThatTextWithoutMovingTheFocus) {
  struct Case {
    const char* name;
    // A virtual-key code, which is why the letters are written as capitals.
    UINT key;
    std::vector<WORD> pressed;
  };
  const Case cases[] = {
      {"b presses B", 'B', {IDC_TEST_BUTTON_B}},
      {"a presses the focused A itself", 'A', {IDC_TEST_BUTTON_A}},
      {"x names a disabled button", 'X', {}},
      {"q names no button", 'Q', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_commands.clear();
    int focus = 0;
    RunForm([&](HWND) {
      platform_.PushKey(c.key);
      platform_.screen().PushAction([&] { focus = FocusId(); });
    });
    // The Cancel left out here comes from RunForm's closing Escape, not from the key under test.
    std::vector<WORD> pressed;
    for (const Command& command : g_commands)
      if (command.code == BN_CLICKED && command.id != IDCANCEL) pressed.push_back(command.id);
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(focus, IDC_TEST_BUTTON_A);
  }
}

TEST_F(DialogManagerTest, TextTypedIntoAnEditGoesToTheEdit) {
  std::u16string text, number;
  RunForm([&](HWND dialog) {
    platform_.PushKey(VK_TAB);
    platform_.PushText(u"名b");
    // Two Tabs are needed: the first goes from the edit to B, the second from B past the disabled
    // X to the number field.
    platform_.PushKey(VK_TAB);
    platform_.PushKey(VK_TAB);  // the number field takes digits only
    platform_.PushText(u"4x2");
    platform_.screen().PushAction([&, dialog] {
      WCHAR buffer[32];
      GetDlgItemTextW(dialog, IDC_TEST_EDIT, buffer, 32);
      text = buffer;
      GetDlgItemTextW(dialog, IDC_TEST_NUMBER, buffer, 32);
      number = buffer;
    });
  });
  EXPECT_EQ(text, u"名b");
  EXPECT_EQ(number, u"42");
  // Typing into the edits pressed no button: "b" is B's text.
  for (const Command& command : g_commands)
    EXPECT_FALSE(command.id == IDC_TEST_BUTTON_B && command.code == BN_CLICKED);
}

TEST_F(DialogManagerTest, AQuitMessageEndsTheDialogAndReachesTheOuterLoop) {
  // The dialog is run directly and not through RunForm, so no scripted Escape can end it and only
  // the quit message does.
  platform_.screen().PushAction([] { PostQuitMessage(5); });
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template(IDD_TEST_FORM), owner_, FormProc, 0);
  EXPECT_EQ(user::TopModal(), nullptr);
  int code = 0;
  // The dialog's loop must leave the quit and its code for the loop outside; if it swallowed them,
  // the program would go on after PostQuitMessage.
  EXPECT_TRUE(user::QuitPosted(&code));
  EXPECT_EQ(code, 5);
  EXPECT_TRUE(user::FromHandle(owner_)->enabled);
}

TEST_F(DialogManagerTest, WindowsDestroyedInsideADialogAreFreedAtOnce) {
  // Inside the dialog's loop a procedure call is always running somewhere
  // below; a window that no call runs on is still freed when it goes.
  size_t before = 0, after = 0;
  RunForm([&](HWND) {
    before = user::WindowRecordCount();
    // A hundred rounds make even one record kept per window show up as a difference in the count.
    for (int i = 0; i < 100; ++i)
      DestroyWindow(CreateWindowExW(0, u"Owner", u"", WS_VISIBLE, 0, 30, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr));
    after = user::WindowRecordCount();
  });
  // Without this check a script that never ran would pass, as 0 equals 0.
  EXPECT_GT(before, 0u);
  EXPECT_EQ(after, before);
}

TEST_F(DialogManagerTest, ATemplateWithAnUnknownClassMakesNoDialog) {
  // The same count afterwards shows that neither the dialog nor any control made before the
  // failure is left behind.
  size_t windows = user::AllWindows().size();
  EXPECT_EQ(
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template(IDD_TEST_UNKNOWN), owner_, FormProc, 0),
      -1);
  EXPECT_EQ(user::AllWindows().size(), windows);
  EXPECT_TRUE(user::FromHandle(owner_)->enabled);
  // Bytes that are no module's resource are refused too.
  static const BYTE kLoose[64] = {};
  EXPECT_EQ(DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(kLoose),
                                    owner_, FormProc, 0),
            -1);
}

TEST_F(DialogManagerTest, TheIconStaticShowsTheIconOfItsOrdinalTitle) {
  HICON shown = nullptr;
  RunForm([&](HWND dialog) {
    shown = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_TEST_ICON, STM_GETIMAGE, IMAGE_ICON, 0));
  });
  EXPECT_NE(shown, nullptr);
  // LoadIconW gives a shared icon, so loading the same resource again yields the same handle and
  // the handles can be compared directly.
  EXPECT_EQ(shown, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDI_TEST_ICON)));
}

TEST_F(DialogManagerTest, MapDialogRectUsesTheFixedBaseUnits) {
  struct Case {
    RECT units, pixels;
  };
  // The base units are 6 x 12, so x becomes x * 6 / 4 and y becomes y * 12 / 8, with the fraction
  // dropped toward zero. 15 gives 22 from 22.5, 39 gives 58 from 58.5, and -3 gives -4 from -4.5.
  // Rounding to nearest would fail these cases.
  const Case cases[] = {
      {{0, 0, 4, 8}, {0, 0, 6, 12}},
      {{15, 21, 50, 39}, {22, 31, 75, 58}},
      {{91, 99, 125, 111}, {136, 148, 187, 166}},
      {{-3, -5, 1, 1}, {-4, -7, 1, 1}},
  };
  RunForm([&](HWND dialog) {
    for (const Case& c : cases) {
      RECT r = c.units;
      ASSERT_TRUE(MapDialogRect(dialog, &r));
      EXPECT_EQ(r.left, c.pixels.left);
      EXPECT_EQ(r.top, c.pixels.top);
      EXPECT_EQ(r.right, c.pixels.right);
      EXPECT_EQ(r.bottom, c.pixels.bottom);
    }
  });
  RECT r{0, 0, 4, 8};
  EXPECT_FALSE(MapDialogRect(owner_, &r));  // not a dialog
}

TEST_F(DialogManagerTest, ItemNumbersAndTextsReadAndWriteAsOnThePlatform) {
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  };
  // The limits are tested on both sides. 4294967295 fits an unsigned value and one more gives 0
  // with FALSE; signed, -2147483648 fits and 2147483648 does not. Spaces around the number are
  // allowed, but a trailing letter refuses the whole text.
  const Case cases[] = {
      {u"0", FALSE, 0, TRUE},
      {u"12", FALSE, 12, TRUE},
      {u"  7 ", FALSE, 7, TRUE},
      {u"", FALSE, 0, FALSE},
      {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},
      {u"-5", FALSE, 0, FALSE},
      {u"-5", TRUE, static_cast<UINT>(-5), TRUE},
      {u"2147483648", TRUE, 0, FALSE},
      {u"-2147483648", TRUE, 0x80000000u, TRUE},
      {u"12a", FALSE, 0, FALSE},
  };
  RunForm([&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
      SetDlgItemTextW(dialog, IDC_TEST_EDIT, c.text);
      // 2 is neither TRUE nor FALSE, so the check below also shows that the call wrote its answer.
      BOOL translated = 2;
      EXPECT_EQ(GetDlgItemInt(dialog, IDC_TEST_EDIT, &translated, c.isSigned), c.value);
      EXPECT_EQ(translated, c.translated);
    }
    WCHAR buffer[300];
    SetDlgItemInt(dialog, IDC_TEST_EDIT, 4294967295u, FALSE);
    GetDlgItemTextW(dialog, IDC_TEST_EDIT, buffer, 300);
    EXPECT_EQ(std::u16string(buffer), u"4294967295");
    // The last argument decides how the same 32 bits are written: as signed they give "-3", as
    // unsigned they would give 4294967293.
    SetDlgItemInt(dialog, IDC_TEST_EDIT, static_cast<UINT>(-3), TRUE);
    GetDlgItemTextW(dialog, IDC_TEST_EDIT, buffer, 300);
    EXPECT_EQ(std::u16string(buffer), u"-3");
    // A long text is cut to the buffer, its terminator included.
    SetDlgItemTextW(dialog, IDC_TEST_EDIT, std::u16string(300, u'x').c_str());
    EXPECT_EQ(GetDlgItemTextW(dialog, IDC_TEST_EDIT, buffer, 255), 254u);
    EXPECT_EQ(std::u16string(buffer), std::u16string(254, u'x'));
    // A control that is not there leaves an empty text.
    EXPECT_EQ(GetDlgItemTextW(dialog, 999, buffer, 255), 0u);
    // The buffer still held the 254 characters from above, so a zero here was written by the
    // failed call.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    EXPECT_EQ(GetDlgItemInt(dialog, 999, nullptr, FALSE), 0u);
  });
}

}  // namespace
