// The main window's start-up, dispatch and lifecycle, driven through the
// real window procedure on the headless screen.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <new>
#include <vector>

#include "app/main_window.h"
#include "kernel/module.h"
#include "resources/resource.h"
#include "state/program_state.h"
#include "tests/byte_builder.h"
#include "tests/support/headless_platform.h"
#include "tests/support/program_state_reset.h"
#include "tests/support/program_resources.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/startup.h"
#include "user/window.h"

// Lets a test make the nothrow allocation of the round fail.
bool g_failNothrowNew = false;  // set by the allocation failure test only

// Replaces the nothrow allocation of the whole test binary, while plain new keeps working with the
// flag set. Memory still comes from the ordinary operator new, so the ordinary delete can free it.
// The catch is needed because the function is noexcept: an escaping bad_alloc would end the
// process instead of giving the caller a null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failNothrowNew) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The program's resources are the main module's, as in the program.
[[maybe_unused]] const bool kProgramResources = testing_support::UseProgramResources();

// Matches both class and title, so a null answer also serves the tests as proof that no main
// window exists.
HWND FindMainWindow() { return FindWindowW(u"QUENDA", u"Tarnel"); }

RECT WindowRectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The program's own resources less its menus: the module of a program
// whose menu bar cannot be made.
HINSTANCE ModuleWithoutMenus() {
  const kernel::Module* main = kernel::ModuleFromHandle(GetModuleHandleW(nullptr));
  std::vector<testing_bytes::ResEntryFields> entries;
  for (const kernel::ResourceEntry& e : main->resources) {
    if (e.type.isOrdinal && e.type.ordinal == 4) continue;  // RT_MENU
    testing_bytes::ResEntryFields f;
    // An id is either a number or a name, and the copy keeps whichever form the entry had, so that
    // lookups by either form still work on the new module.
    f.type = e.type.isOrdinal ? testing_bytes::ResId{e.type.ordinal} : testing_bytes::ResId{e.type.name};
    f.name = e.name.isOrdinal ? testing_bytes::ResId{e.name.ordinal} : testing_bytes::ResId{e.name.name};
    f.language = e.languageId;
    f.data.assign(e.data.begin(), e.data.end());
    entries.push_back(f);
  }
  return kernel::RegisterModule(testing_bytes::ResFile(entries));
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Runs after platform_ has been constructed, so the program state is reset with the headless
  // platform already in place.
  void SetUp() override { testing_support::ResetProgramState(); }

  testing_support::HeadlessPlatform platform_;
};

TEST_F(MainWindowTest, StartsWithItsMenuBarBelowIt) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  HWND main = FindMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(g_hWndMenuBar, nullptr);
  ASSERT_NE(g_pScorecard, nullptr);
  RECT r = WindowRectOf(main);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right - r.left, 240);
  // The 320 rows less 26 above the window and 26 for the menu bar: 320 - 26 - 26 = 268, which puts
  // the window's bottom at 294, where the bar begins.
  EXPECT_EQ(r.bottom - r.top, 268);
  RECT bar = WindowRectOf(g_hWndMenuBar);
  EXPECT_EQ(bar.top, 294);
  EXPECT_EQ(bar.bottom, 320);
  // The host's window carries the main window's title and class.
  EXPECT_EQ(platform_.screen().Title(), u"Tarnel");
  EXPECT_EQ(platform_.screen().ClassName(), u"QUENDA");
  EXPECT_EQ(g_activateInfo.cbSize, sizeof(SHACTIVATEINFO));
}

TEST_F(MainWindowTest, WithoutAMenuBarKeepsTheDefaultHeight) {
  HINSTANCE module = ModuleWithoutMenus();
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(CreateMainWindow(module, SW_SHOW));
  EXPECT_EQ(g_hWndMenuBar, nullptr);
  RECT r = WindowRectOf(FindMainWindow());
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right - r.left, 240);
  // With no bar to make room for, the window runs from 26 to the screen's bottom: 320 - 26 = 294.
  EXPECT_EQ(r.bottom - r.top, 294);
}

TEST_F(MainWindowTest, InLandscapeTheWindowIsTheWideScreenLessBothBars) {
  // The fixture has already set up a portrait platform, so the user layer is shut down before a
  // second platform is built.
  user::Shutdown();
  testing_support::HeadlessPlatform landscape(320, 240);
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  RECT r = WindowRectOf(FindMainWindow());
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right - r.left, 320);
  // The same two bars of 26 come off the shorter side: 240 - 26 - 26 = 188.
  EXPECT_EQ(r.bottom - r.top, 188);
}

TEST_F(MainWindowTest, ActivationAndSettingsGoToTheShellAndAnswerZero) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  HWND main = FindMainWindow();
  // Creating the window shown has already activated it, so the test starts from 1 and can see the
  // flag fall and rise again.
  EXPECT_EQ(g_activateInfo.fActive, 1u);
  EXPECT_EQ(MainWndProc(main, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0), 0);
  EXPECT_EQ(g_activateInfo.fActive, 0u);
  EXPECT_EQ(g_activateInfo.hwndLastFocus, main);
  EXPECT_EQ(MainWndProc(main, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0), 0);
  EXPECT_EQ(g_activateInfo.fActive, 1u);

  user::SetTextInput(true);
  EXPECT_EQ(MainWndProc(main, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0), 0);
  EXPECT_EQ(g_activateInfo.fSipUp, 1u);
  user::SetTextInput(false);
  EXPECT_EQ(MainWndProc(main, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0), 0);
  EXPECT_EQ(g_activateInfo.fSipUp, 0u);
}

TEST_F(MainWindowTest, UnlistedMessagesGetExactlyTheDefaultAnswer) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  HWND main = FindMainWindow();
  WCHAR buffer[32];
  PAINTSTRUCT paint;
  // Gives BeginPaint an area to paint without asking for an erase. The device context it returns
  // serves the erase case below and has to stay valid until EndPaint, after the loop.
  InvalidateRect(main, nullptr, FALSE);
  HDC dc = BeginPaint(main, &paint);
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;  // the default processing's, which is never 0 here
  };
  // "Tarnel" has 6 units. A buffer of 4 holds 3 of them and the terminating null, hence the answer
  // 3.
  const Case cases[] = {
      {"title length", WM_GETTEXTLENGTH, 0, 0, 6},
      {"title text", WM_GETTEXT, 32, reinterpret_cast<LPARAM>(buffer), 6},
      {"title cut to the buffer", WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer), 3},
      {"the same title set again", WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Tarnel"), TRUE},
      {"erase with the class brush", WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default procedure is asked first and checked against the table, so a wrong expectation
    // shows up apart from a main window procedure that differs from the default.
    LRESULT expected = DefWindowProcW(main, c.message, c.wParam, c.lParam);
    EXPECT_EQ(expected, c.answer);
    EXPECT_EQ(MainWndProc(main, c.message, c.wParam, c.lParam), expected);
  }
  EndPaint(main, &paint);
  EXPECT_EQ(std::u16string(user::FromHandle(main)->title), u"Tarnel");
}

TEST_F(MainWindowTest, CloseDestroysTheMenuBarAndTheRoundAndPostsQuitZero) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  HWND main = FindMainWindow();
  // The handle is copied before the close, so the check below does not depend on what the global
  // holds afterwards.
  HWND bar = g_hWndMenuBar;
  EXPECT_EQ(SendMessageW(main, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(user::FromHandle(main), nullptr);
  EXPECT_EQ(user::FromHandle(bar), nullptr);
  EXPECT_EQ(g_pScorecard, nullptr);
  // Starts at -1 so that the 0 expected below must have come from the posted quit.
  int code = -1;
  EXPECT_TRUE(user::QuitPosted(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(MainWindowTest, WinMainEndsWithZeroWhenClosedFromOutside) {
  // Pushed before WinMain is entered, because the call does not return to the test until the
  // program has ended.
  platform_.screen().Push(host::Event{host::EventType::Close});
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(FindMainWindow(), nullptr);
  EXPECT_GE(platform_.screen().PresentCount(), 1);
}

TEST_F(MainWindowTest, WinMainEndsWithZeroAfterTheFrameLimit) {
  user::Shutdown();
  // No close event is pushed here: the limit of one frame is what ends the run, hence exactly one
  // present.
  testing_support::HeadlessPlatform limited(240, 320, /*quitAfterFrames=*/1);
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
  EXPECT_EQ(limited.screen().PresentCount(), 1);
}

TEST_F(MainWindowTest, ASecondStartBringsTheFirstForwardAndMakesNothing) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  HWND main = FindMainWindow();
  // Both counts are taken after the first start, so the checks measure the second start alone.
  size_t windows = user::TopLevelWindows().size();
  int raised = platform_.screen().RaiseCount();
  EXPECT_FALSE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  EXPECT_EQ(user::TopLevelWindows().size(), windows);
  EXPECT_EQ(user::ActiveWindow(), user::FromHandle(main));
  EXPECT_EQ(platform_.screen().RaiseCount(), raised + 1);
  EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
}

TEST_F(MainWindowTest, NewKeepsTheRoundWhenANewOneCannotBeMade) {
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  g_pScorecard->SetScore(3, 7, 5);
  Scorecard* before = g_pScorecard;
  // Raised around this one message and lowered before any assertion, since a failed ASSERT returns
  // at once and would leave the flag set for later tests.
  g_failNothrowNew = true;
  LRESULT answer = SendMessageW(FindMainWindow(), WM_COMMAND, IDM_FILE_NEW, 0);
  g_failNothrowNew = false;
  EXPECT_EQ(answer, 0);
  // An ASSERT, so that the score is not read through a pointer that has changed.
  ASSERT_EQ(g_pScorecard, before);
  EXPECT_EQ(g_pScorecard->GetScore(3, 7), 5);
  // SetScore marked the round as modified, and a New that fails must leave that mark along with
  // the score.
  EXPECT_EQ(g_pScorecard->IsModified(), 1);
}

TEST_F(MainWindowTest, WithoutMemoryForTheRoundNoWindowIsMade) {
  g_failNothrowNew = true;
  // The result is held in a variable so that the flag is lowered before anything is checked.
  BOOL created = CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW);
  g_failNothrowNew = false;
  EXPECT_FALSE(created);
  EXPECT_EQ(FindMainWindow(), nullptr);
  EXPECT_EQ(g_pScorecard, nullptr);
  EXPECT_EQ(g_hWndMenuBar, nullptr);
  // Looks beyond the main window: no other top-level window may be left behind either, and a
  // failure prints the window tree.
  EXPECT_EQ(user::TopLevelWindows().size(), 0u) << testing_support::DumpWindowTree();
}

}  // namespace
