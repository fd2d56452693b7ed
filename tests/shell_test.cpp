// The shell on the headless screen with the test resources: the popup
// menus of the soft keys (pixels, keys, taps and closing), full-screen
// dialogs with the title bar's ok button, and the message box's forms.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/shell_windows.h"
#include "tests/resources/test_resource.h"
#include "tests/support/headless_platform.h"
#include "user/controls.h"
#include "user/message_box.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

// Drives the shell with queued keys, taps and actions, and checks the pixels, windows and messages
// that result. Popups, dialogs and message boxes run modal loops of their own, so a test queues
// its checks before it starts the loop that will run them. Those checks copy what they see into
// locals, because the window is gone by the time the loop has ended and the locals are compared.
// The fixture gives each test an owner window with a soft-key bar, and this list collects the
// owner's messages across the whole file, so it must be cleared before each use.
std::vector<MSG> g_heard;  // what the owner window got

// Records each message before the default handling, so the list keeps the order of arrival even if
// handling one sends another. The time and the point are not filled in.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_heard.push_back(MSG{window, message, wParam, lParam, 0, {}});
  return DefWindowProcW(window, message, wParam, lParam);
}

// Converted to the screen's pixel format, so they compare directly with what Pixel returns. A
// popup's lit item has the same colour as a pressed button of the bar.
constexpr uint32_t kLit = gdi::PixelFromColorRef(shell::kMenuBarPressed);
constexpr uint32_t kFace = gdi::PixelFromColorRef(shell::kPopupFace);
constexpr uint32_t kBorder = gdi::PixelFromColorRef(shell::kPopupBorder);

// Gives each test a headless platform of its own, with an owner window whose bar has the two test
// popups.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_heard.clear();
    owner_ = testing_support::CreateOwnerWindow(OwnerProc);
    ASSERT_NE(owner_, nullptr);
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = owner_;
    // With this flag nToolBarId names a menu resource, not a toolbar.
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = IDR_TEST_POPUPS;
    info.hInstRes = GetModuleHandleW(nullptr);
    ASSERT_TRUE(SHCreateMenuBar(&info));
    bar_ = info.hwndMB;
    platform_.PumpUntilIdle();
    // Cleared a second time after pumping, so the messages from creating the window and its bar
    // are not counted as the test's.
    g_heard.clear();
  }

  // The command identifiers in order of arrival. Only the low word is the identifier, so the high
  // word is dropped.
  std::vector<WORD> Commands() const {
    std::vector<WORD> commands;
    for (const MSG& m : g_heard)
      if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
    return commands;
  }

  int Count(UINT message) const {
    int n = 0;
    for (const MSG& m : g_heard) n += m.message == message;
    return n;
  }

  // Looks at the innermost modal loop only, and gives null when there is none or when its window
  // is of another class, such as a dialog.
  static user::Window* OpenPopup() {
    user::ModalLoop* loop = user::TopModal();
    user::Window* window = loop ? loop->window() : nullptr;
    return window && window->windowClass == shell::PopupMenuClass() ? window : nullptr;
  }

  // Queues a check behind the input pushed so far, so that it sees the effect of that input.
  // Locals it captures by reference must live until the pump has returned.
  void WhenIdle(std::function<void()> check) { platform_.screen().PushAction(std::move(check)); }

  testing_support::HeadlessPlatform platform_;
  HWND owner_ = nullptr;
  HWND bar_ = nullptr;
};

TEST_F(ShellTest, ASoftKeyOpensItsPopupUpwardsWithTheFirstItemLit) {
  gdi::Rect rect;
  platform_.PushKey(VK_F1);
  WhenIdle([&] {
    user::Window* popup = OpenPopup();
    // A failed assertion leaves only this lambda; the checks after the pump still run.
    ASSERT_NE(popup, nullptr);
    rect = popup->rect;
    // Four items of the left popup: 一, a separator, 二, 三.
    int itemTop = rect.top + 1;
    EXPECT_EQ(platform_.Pixel(rect.left, rect.top), kBorder);
    EXPECT_EQ(platform_.Pixel(rect.left + 3, itemTop + 2), kLit);            // 一, lit
    EXPECT_EQ(platform_.Pixel(rect.left + 10, itemTop + 24 + 3), kBorder);   // the separator's line
    EXPECT_EQ(platform_.Pixel(rect.left + 3, itemTop + 24 + 7 + 2), kFace);  // 二, not lit
    // The button whose popup is open shows pressed.
    EXPECT_EQ(platform_.Pixel(5, 300), gdi::PixelFromColorRef(shell::kMenuBarPressed));
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_EQ(rect.left, 0);
  // The popup ends where the bar begins: 320 rows less the bar's 26.
  EXPECT_EQ(rect.bottom, 294);
  // Two border rows, three items of 24 and a separator of 7 make 81, so the popup's top is at 213.
  EXPECT_EQ(rect.Height(), 2 + 24 + 7 + 24 + 24);
  EXPECT_GE(rect.Width(), 96);
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_TRUE(Commands().empty());
  // The popup's place is painted again once it is gone.
  EXPECT_EQ(platform_.Pixel(rect.left + 3, rect.top + 3), 0xFFFFFFu);
}

// A host window of another size than the screen shows the soft-key bar's
// colour around it, so the margins read as the device's frame.
TEST_F(ShellTest, TheHostIsGivenTheMenuBarsColourForItsMargins) {
  // The literal pins the colour itself; the next check ties it to a pixel the bar really draws.
  EXPECT_EQ(platform_.screen().MarginColor(), 0x303030u);
  EXPECT_EQ(platform_.Pixel(1, 318), platform_.screen().MarginColor())
      << "the bar is drawn in another colour";
}

TEST_F(ShellTest, TheRightPopupStandsAtTheRightEdge) {
  gdi::Rect rect;
  platform_.PushKey(VK_F2);
  WhenIdle([&] {
    ASSERT_NE(OpenPopup(), nullptr);
    rect = OpenPopup()->rect;
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_EQ(rect.right, 240);
  EXPECT_EQ(rect.bottom, 294);
}

TEST_F(ShellTest, KeysMoveTheHighlightPastSeparatorsAndReturnChooses) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;  // after the soft key
    std::vector<WORD> commands;
  };
  // The left popup holds ONE, a separator, TWO and THREE, and opens with ONE lit. Three Downs go
  // TWO, THREE, ONE; three Ups go THREE, TWO, ONE. The separator never takes a step of its own.
  const Case cases[] = {
      {"Return on the first item", {VK_RETURN}, {IDM_TEST_ONE}},
      {"Down past the separator", {VK_DOWN, VK_RETURN}, {IDM_TEST_TWO}},
      {"Down twice", {VK_DOWN, VK_DOWN, VK_RETURN}, {IDM_TEST_THREE}},
      {"Down wraps to the first", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, {IDM_TEST_ONE}},
      {"Up wraps to the last", {VK_UP, VK_RETURN}, {IDM_TEST_THREE}},
      {"Up past the separator", {VK_UP, VK_UP, VK_UP, VK_RETURN}, {IDM_TEST_ONE}},
      {"Escape chooses nothing", {VK_DOWN, VK_ESCAPE}, {}},
      {"other keys do nothing", {'A', VK_LEFT, VK_RETURN}, {IDM_TEST_ONE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_heard.clear();
    platform_.PushKey(VK_F1);
    // All keys are queued before anything is pumped, so the popup opened by the soft key has to
    // read the rest in its own loop.
    for (UINT key : c.keys) platform_.PushKey(key);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Count(WM_KEYDOWN), 0);  // the popup took the keys
  }
}

TEST_F(ShellTest, SoftKeysAndTapsCloseOrSwitchThePopup) {
  struct Case {
    const char* name;
    std::function<void()> act;  // while the left popup is open
    bool stillOpen;
    std::vector<WORD> commands;  // after a Return that follows while it is open
    int taps;                    // pen-downs the owner got
  };
  // With the popup's top at 213, the separator covers rows 238 to 244 and TWO rows 245 to 268. The
  // tap at 294 - 24 - 12 = 258 thus hits TWO, and the one at 294 - 48 - 4 = 242 hits the
  // separator. Row 307 is inside the bar.
  const Case cases[] = {
      {"the same soft key closes", [&] { platform_.PushKey(VK_F1); }, false, {}, 0},
      {"the other soft key opens its popup", [&] { platform_.PushKey(VK_F2); }, true, {IDM_TEST_FOUR}, 0},
      {"a tap outside closes and goes no further", [&] { platform_.PushTap(200, 100); }, false, {}, 0},
      {"a tap on the same button closes", [&] { platform_.PushTap(20, 307); }, false, {}, 0},
      {"a tap on the other button opens its popup",
       [&] { platform_.PushTap(200, 307); },
       true,
       {IDM_TEST_FOUR},
       0},
      {"a tap on an item chooses it",
       [&] { platform_.PushTap(20, 294 - 24 - 12); },
       false,
       {IDM_TEST_TWO},
       0},
      // The stylus on the separator lights nothing, so Return then chooses nothing.
      {"a tap on the separator chooses nothing", [&] { platform_.PushTap(20, 294 - 48 - 4); }, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_heard.clear();
    bool open = false;
    platform_.PushKey(VK_F1);
    // Each step queues the next, so every one runs after the input of the one before: act, see
    // whether a popup is open, press Return, and press Escape if Return left it open, as after a
    // tap on the separator.
    WhenIdle([&] {
      c.act();
      WhenIdle([&] {
        open = OpenPopup() != nullptr;
        if (!open) return;
        // Return shows which popup is open: IDM_TEST_FOUR can come only from the right one, as the
        // left holds ONE to THREE.
        platform_.PushKey(VK_RETURN);
        WhenIdle([&] {
          if (OpenPopup()) platform_.PushKey(VK_ESCAPE);
        });
      });
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(open, c.stillOpen);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), c.taps);
    EXPECT_EQ(OpenPopup(), nullptr);
  }
}

TEST_F(ShellTest, ATapOnTheBarOpensThePopupWithNothingLit) {
  // Starts at a value no count can give, so the test fails if the check never ran or found no
  // popup.
  int lit = -2;
  platform_.PushTap(20, 307);
  WhenIdle([&] {
    user::Window* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    lit = 0;
    // Column 3 lies inside the left popup, past its border, where a lit item shows its background.
    // The first and last rows are border and are left out.
    for (int y = popup->rect.top + 1; y < popup->rect.bottom - 1; ++y) lit += platform_.Pixel(3, y) == kLit;
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_EQ(lit, 0);
}

TEST_F(ShellTest, ACloseFromOutsideWhileAPopupIsOpenOnlyRaises) {
  // The count is taken beforehand because only the difference matters; the window may have been
  // raised already.
  int raised = platform_.screen().RaiseCount();
  platform_.PushKey(VK_F1);
  platform_.screen().Push(host::Event{host::EventType::Close});
  bool open = false;
  WhenIdle([&] {
    open = OpenPopup() != nullptr;
    platform_.PushKey(VK_ESCAPE);
  });
  platform_.PumpUntilIdle();
  EXPECT_TRUE(open);
  EXPECT_EQ(platform_.screen().RaiseCount(), raised + 1);
  // The close must not reach the owner, neither now nor once the popup has gone.
  EXPECT_EQ(Count(WM_CLOSE), 0);
  EXPECT_NE(user::FromHandle(owner_), nullptr);
}

TEST_F(ShellTest, AQuitMessageClosesThePopupAndReachesTheOuterLoop) {
  platform_.PushKey(VK_F1);
  // A code other than 0 shows that the code itself survives, since the local below starts at 0.
  WhenIdle([] { PostQuitMessage(4); });
  platform_.PumpUntilIdle();
  EXPECT_EQ(OpenPopup(), nullptr);
  int code = 0;
  // The popup's loop ends on the quit message but must leave it posted; otherwise the outer loop
  // would never learn of it.
  EXPECT_TRUE(user::QuitPosted(&code));
  EXPECT_EQ(code, 4);
}

// ---- Full-screen dialogs ----------------------------------------------------

INT_PTR g_initFlags = 0;             // the SHInitDialog flags the test dialog asks for
std::vector<WORD> g_dialogCommands;  // what the test dialog heard

// Ends the dialog with the identifier of the command that closed it, and records each command
// first, so a test can tell the ok button from Escape.
INT_PTR CALLBACK FullScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // SHIDIM_FLAGS marks the flags member as the valid one.
    SHINITDLGINFO info{SHIDIM_FLAGS, dialog, static_cast<DWORD>(g_initFlags)};
    SHInitDialog(&info);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    g_dialogCommands.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST_F(ShellTest, AFullScreenDialogSitsBetweenTheBarsWithItsOkButton) {
  struct Case {
    const char* name;
    DWORD flags;
    gdi::Rect rect;
    bool okButton;
  };
  // The full-screen rows span 26 to 294, from under the title bar to the top of the soft-key bar.
  // Without the flag the dialog starts at the same top but is only 180 high.
  const Case cases[] = {
      {"the keypad's flags", 0x2D, {0, 26, 240, 294}, true},
      {"full screen without the ok button", SHIDIF_SIZEDLGFULLSCREEN, {0, 26, 240, 294}, false},
      {"nothing asked", 0, {0, 26, 240, 206}, false},
  };
  HMODULE module = GetModuleHandleW(nullptr);
  auto form = static_cast<LPCDLGTEMPLATEW>(
      LoadResource(module, FindResourceW(module, MAKEINTRESOURCE(IDD_TEST_FORM), RT_DIALOG)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the dialog is created, because the procedure reads it during WM_INITDIALOG.
    g_initFlags = c.flags;
    g_dialogCommands.clear();
    gdi::Rect rect;
    uint32_t okPixel = 0, titlePixel = 0;
    bool emptyBar = false;
    // Queued first, as the call that shows the dialog returns only once the dialog has ended.
    platform_.screen().PushAction([&] {
      user::Window* dialog = user::TopModalWindow();
      ASSERT_NE(dialog, nullptr);
      rect = dialog->rect;
      // The first point lies where the ok button is drawn, the second on the bare title bar, so
      // comparing the two tells whether there is a button.
      okPixel = platform_.Pixel(236, 3);
      titlePixel = platform_.Pixel(200, 3);
      user::Window* bar = shell::MenuBarOf(dialog);
      emptyBar = bar && shell::MenuBarDataOf(bar)->buttons.empty() && user::IsShown(bar);
      // The ok button, when there is one, sends IDOK; elsewhere the title
      // bar takes no taps.
      platform_.PushTap(230, 13);
      platform_.screen().PushAction([&] {
        // A dialog still open here did not take the tap as ok, so Escape ends it. The row then
        // records IDCANCEL in place of IDOK.
        if (user::TopModalWindow()) platform_.PushKey(VK_ESCAPE);
      });
    });
    DialogBoxIndirectParamW(module, form, owner_, FullScreenProc, 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(rect, c.rect);
    EXPECT_EQ(okPixel != titlePixel, c.okButton);
    EXPECT_EQ(okPixel == gdi::PixelFromColorRef(shell::kDoneButtonColor), c.okButton);
    EXPECT_EQ(emptyBar, (c.flags & SHIDIF_EMPTYMENU) != 0);
    // Exactly one command is expected, so a tap that sent both, or sent one twice, fails.
    EXPECT_EQ(g_dialogCommands, (std::vector<WORD>{static_cast<WORD>(c.okButton ? IDOK : IDCANCEL)}));
  }
  // With the dialog gone the title bar shows no ok button.
  EXPECT_EQ(platform_.Pixel(236, 3), platform_.Pixel(200, 3));
}

// ---- The message box --------------------------------------------------------

TEST_F(ShellTest, TheMessageBoxShowsTheButtonsItsTypeAsksFor) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<std::u16string> labels;
    std::u16string focused;
    std::vector<UINT> keys;
    int answer;
  };
  // A box with Yes and No has no Cancel for Escape to answer with, so that row's Escape is
  // ignored, Right moves to いいえ and Return answers IDNO. In the last row Right leaves the third of
  // three buttons and wraps to はい.
  const Case cases[] = {
      {"OK alone", MB_OK, {u"OK"}, u"OK", {VK_RETURN}, IDOK},
      {"OK and Cancel, Escape", MB_OKCANCEL, {u"OK", u"キャンセル"}, u"OK", {VK_ESCAPE}, IDCANCEL},
      {"Yes and No: Escape does nothing",
       MB_YESNO,
       {u"はい", u"いいえ"},
       u"はい",
       {VK_ESCAPE, VK_RIGHT, VK_RETURN},
       IDNO},
      {"the second button as default",
       MB_YESNOCANCEL | MB_DEFBUTTON2,
       {u"はい", u"いいえ", u"キャンセル"},
       u"いいえ",
       {VK_SPACE},
       IDNO},
      {"Right wraps to the first",
       MB_YESNOCANCEL | MB_DEFBUTTON3,
       {u"はい", u"いいえ", u"キャンセル"},
       u"キャンセル",
       {VK_RIGHT, VK_RETURN},
       IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> labels;
    std::u16string focused, caption;
    bool ownerDisabled = false;
    int ink = 0;
    int barOther = 0;
    platform_.screen().PushAction([&] {
      user::Window* box = user::TopModalWindow();
      ASSERT_NE(box, nullptr);
      caption = box->title;
      // The labels are compared as a whole and in order, so the buttons must be the box's only
      // children; the message text is not a child window.
      for (user::Window* child : box->children) labels.push_back(child->title);
      focused = user::FocusWindow() ? user::FocusWindow()->title : u"";
      ownerDisabled = !user::FromHandle(owner_)->enabled;
      // The owner's soft keys are gone: the bar is blank while the box is up.
      for (int y = 295; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
          barOther += platform_.Pixel(x, y) != gdi::PixelFromColorRef(shell::kMenuBarColor);
      // Counts dark pixels in a patch of 12 rows by 92 columns where the text's first line begins.
      // Any at all show that something was drawn there.
      for (int y = box->rect.top + 8; y < box->rect.top + 20; ++y)
        for (int x = box->rect.left + 8; x < box->rect.left + 100; ++x)
          ink += (platform_.Pixel(x, y) & 0xFF) < 0x80;
      // Pushed last, since these keys close the box and everything above needs it open.
      for (UINT key : c.keys) platform_.PushKey(key);
    });
    EXPECT_EQ(MessageBoxW(owner_, u"本文", u"題", c.type), c.answer);
    EXPECT_EQ(caption, u"題");
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(focused, c.focused);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_GT(ink, 0);  // the text is drawn
    EXPECT_EQ(barOther, 0);
    // The owner must be usable again as soon as the call has returned.
    EXPECT_TRUE(user::FromHandle(owner_)->enabled);
    EXPECT_EQ(user::TopModal(), nullptr);
    // The blank bar goes with the box: the owner's is the only bar left.
    int bars = 0;
    // Counts over all windows, so a blank bar left over from this row or an earlier one would show
    // as a second.
    for (const user::Window* w : user::AllWindows()) bars += w->windowClass->name == shell::kMenuBarClass;
    EXPECT_EQ(bars, 1) << testing_support::DumpWindowTree();
  }
}

// A null text and caption show an empty text under "エラー"; a child
// window's box is owned by its top-level window, which is disabled while
// the box is up; a handle that is no window shows no box.
TEST_F(ShellTest, TheMessageBoxTakesItsOwnerAndCaptionAsThePlatformDoes) {
  HWND child = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 20, 20, owner_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(child, nullptr);
  // Each local starts at the opposite of what is expected, so the checks fail if the action never
  // ran.
  std::u16string caption = u"?", text = u"?";
  bool ownerDisabled = false, childDisabled = true;
  platform_.screen().PushAction([&] {
    user::Window* box = user::TopModalWindow();
    ASSERT_NE(box, nullptr);
    caption = box->title;
    text = std::u16string(user::MessageBoxText(box));
    ownerDisabled = !user::FromHandle(owner_)->enabled;
    childDisabled = !user::FromHandle(child)->enabled;
    platform_.PushKey(VK_RETURN);
  });
  EXPECT_EQ(MessageBoxW(child, nullptr, nullptr, MB_OK), IDOK);
  EXPECT_EQ(caption, u"エラー");
  EXPECT_EQ(text, u"");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_FALSE(childDisabled);

  // Keeps the handle's value after its window is destroyed, to pass a handle that once was valid.
  const HWND stale = child;
  ASSERT_TRUE(DestroyWindow(child));
  // Cleared so that the error read below can come only from the message box call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MessageBoxW(stale, u"本文", u"題", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(user::TopModal(), nullptr);
}

TEST_F(ShellTest, ALongMessageWrapsInsideTheBox) {
  gdi::Rect rect;
  std::string tree;
  platform_.screen().PushAction([&] {
    // Read before Return is pushed, while the box still exists.
    rect = user::TopModalWindow()->rect;
    tree = testing_support::DumpWindowTree();
    platform_.PushKey(VK_RETURN);
  });
  MessageBoxW(owner_, u"とても長いファイルの名前.txt は既に存在します。置き換えますか？", u"確認", MB_YESNO);
  // The tree holds the whole text, as given.
  EXPECT_NE(tree.find("\"確認\" text \"とても長いファイルの名前.txt は既に存在します。置き換えますか？\""),
            std::string::npos)
      << tree;
  // Two or more lines of 12 px above the buttons.
  EXPECT_GE(rect.Height(), 8 + 2 * 12 + 8 + 26 + 8);
  // The box keeps 8 pixels clear on each side of the 240 wide screen, so 240 - 8 = 232. A longer
  // text must add lines, not width.
  EXPECT_EQ(rect.left, 8);
  EXPECT_EQ(rect.right, 232);
}

}  // namespace
