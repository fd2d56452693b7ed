// The About box on the real main window: opened by the menu and by Ctrl+A,
// its four controls at the places of the portrait template, or of the wide
// one on a landscape or square screen, laid out again when the screen
// turns while it is open, and its endings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/icon.h"
#include "resources/resource.h"
#include "tests/support/program_fixture.h"

namespace {

struct Placed {
  int id;
  gdi::Rect rect;  // screen pixels: the dialog's client area starts at (0, 26)
};

// Dialog units x * 6 / 4 and y * 12 / 8 from the templates, below the
// title bar.
const std::vector<Placed> kPortrait = {
    {IDC_ABOUT_ICON, {18, 44, 48, 74}},
    {IDC_ABOUT_VERSION, {18, 80, 123, 92}},
    {IDC_ABOUT_LINE2, {18, 98, 138, 110}},
    {IDC_ABOUT_LINE3, {18, 116, 118, 128}},
};
const std::vector<Placed> kWide = {
    {IDC_ABOUT_ICON, {18, 44, 48, 74}},
    {IDC_ABOUT_VERSION, {72, 44, 171, 56}},
    {IDC_ABOUT_LINE2, {72, 62, 189, 74}},
    {IDC_ABOUT_LINE3, {72, 81, 189, 93}},
};

std::vector<Placed> PlacesIn(HWND dialog) {
  std::vector<Placed> places;
  for (int id : {IDC_ABOUT_ICON, IDC_ABOUT_VERSION, IDC_ABOUT_LINE2, IDC_ABOUT_LINE3}) {
    HWND control = GetDlgItem(dialog, id);
    places.push_back({id, control ? user::FromHandle(control)->rect : gdi::Rect{}});
  }
  return places;
}

void ExpectPlaces(const std::vector<Placed>& actual, const std::vector<Placed>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(expected[i].id));
    EXPECT_EQ(actual[i].rect, expected[i].rect);
  }
}

// The program on a screen of the given size.
class AboutTest : public ::testing::Test {
 protected:
  void Start(int width, int height) {
    testing_support::UseProgramResources();
    testing_support::ResetProgramState();
    g_cursorCell = 7;
    g_frontNine = 0;
    platform_ = std::make_unique<testing_support::HeadlessPlatform>(width, height);
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
    main_ = FindWindowW(u"QUENDA", u"Tarnel");
    platform_->PumpUntilIdle();
  }

  // Opens About, runs `whileOpen` in its loop, then ends it with Return
  // (IDOK wherever the focus is) if it is still open.
  void WithAbout(const std::function<void(HWND)>& whileOpen) {
    platform_->screen().PushAction([&] {
      HWND dialog = testing_support::OpenModalWindow();
      ASSERT_NE(dialog, nullptr) << "About did not open";
      whileOpen(dialog);
      platform_->screen().PushAction([&] {
        if (testing_support::OpenModalWindow()) platform_->PushKey(VK_RETURN);
      });
    });
    EXPECT_EQ(SendMessageW(main_, WM_COMMAND, IDM_TOOLS_ABOUT, 0), 0);
    platform_->PumpUntilIdle();
    EXPECT_EQ(testing_support::OpenModalWindow(), nullptr);
  }

  std::unique_ptr<testing_support::HeadlessPlatform> platform_;
  HWND main_ = nullptr;
};

TEST_F(AboutTest, InPortraitTheControlsStandAsThePortraitTemplateHasThem) {
  Start(240, 320);
  std::vector<Placed> places;
  std::u16string title, version;
  uint32_t iconPixel = 0, iconSource = 0;
  WithAbout([&](HWND dialog) {
    places = PlacesIn(dialog);
    title = user::ActiveWindow()->title;
    version = testing_support::DialogItemText(dialog, IDC_ABOUT_VERSION);
    // The icon is drawn at its control's corner.
    const gdi::IconImage* image = gdi::LookupIcon(LoadIconW(g_hInst, MAKEINTRESOURCE(IDI_APP_ICON)));
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 32 * 32 && !iconSource; ++i)
      if ((image->argb[i] >> 24) == 0xFF) {
        iconSource = image->argb[i] & 0xFFFFFF;
        iconPixel = platform_->Pixel(18 + i % 32, 44 + i / 32);
      }
  });
  ExpectPlaces(places, kPortrait);
  EXPECT_EQ(title, u"バージョン情報 Quenda");
  EXPECT_EQ(version, u"Tarnel Version 0.7");
  EXPECT_EQ(iconPixel, iconSource);
  // Nothing of the round changed.
  EXPECT_EQ(g_cursorCell, 7);
  EXPECT_EQ(g_frontNine, 0);
  EXPECT_EQ(g_pScorecard->IsModified(), 0);
}

TEST_F(AboutTest, OnALandscapeOrSquareScreenTheWideTemplateHolds) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c : {Case{"landscape", 320, 240}, Case{"square", 240, 240}}) {
    SCOPED_TRACE(c.name);
    Start(c.width, c.height);
    std::vector<Placed> places;
    WithAbout([&](HWND dialog) { places = PlacesIn(dialog); });
    ExpectPlaces(places, kWide);
    platform_.reset();
  }
}

TEST_F(AboutTest, TurningTheScreenWhileItIsOpenLaysItOutAgain) {
  Start(240, 320);
  std::vector<Placed> before, turned, back;
  WithAbout([&](HWND dialog) {
    before = PlacesIn(dialog);
    platform_->PushKey(VK_F9);
    platform_->screen().PushAction([&, dialog] {
      turned = PlacesIn(dialog);
      platform_->PushKey(VK_F9);
      platform_->screen().PushAction([&, dialog] { back = PlacesIn(dialog); });
    });
  });
  ExpectPlaces(before, kPortrait);
  ExpectPlaces(turned, kWide);
  ExpectPlaces(back, kPortrait);
}

TEST_F(AboutTest, CtrlAOpensItAndOnlyOkOrCloseEndIt) {
  Start(240, 320);
  struct Case {
    const char* name;
    std::function<void(HWND)> end;
  };
  const Case cases[] = {
      {"the title bar's ok", [&](HWND) { platform_->PushTap(230, 13); }},
      {"Return", [&](HWND) { platform_->PushKey(VK_RETURN); }},
      {"the close message", [&](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool openAfterCancel = false;
    bool opened = false;
    platform_->screen().Push({host::EventType::KeyDown, 0, 0, VK_CONTROL, true, false});
    platform_->screen().Push({host::EventType::KeyDown, 0, 0, 'A', true, false});
    platform_->screen().Push({host::EventType::KeyUp, 0, 0, 'A', true, false});
    platform_->screen().Push({host::EventType::KeyUp, 0, 0, VK_CONTROL, false, false});
    platform_->screen().PushAction([&] {
      HWND dialog = testing_support::OpenModalWindow();
      opened = dialog != nullptr;
      if (!dialog) return;
      // Cancel is not one of its endings.
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      platform_->screen().PushAction([&, dialog] {
        openAfterCancel = testing_support::OpenModalWindow() == dialog;
        c.end(dialog);
        platform_->screen().PushAction([] { PostQuitMessage(0); });
      });
    });
    // The accelerator is the program's loop's: run WinMain's kind of loop.
    MSG msg;
    HACCEL accelerators = LoadAcceleratorsW(g_hInst, MAKEINTRESOURCE(IDR_ACCELERATORS));
    while (GetMessageW(&msg, nullptr, 0, 0))
      if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(testing_support::OpenModalWindow(), nullptr);
    EXPECT_NE(user::FromHandle(main_), nullptr);
  }
}

}  // namespace
