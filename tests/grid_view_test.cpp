// The grid as the user sees it: pixels of the real main window painted on
// the headless screen. The main window's client area starts at screen
// y 26, under the title bar.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/main_window.h"
#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "gdi/text_engine.h"
#include "state/program_state.h"
#include "tests/support/headless_platform.h"
#include "tests/support/program_state_reset.h"
#include "tests/support/screen_layout.h"

namespace {

// The program's resources are the main module's, as in the program.
[[maybe_unused]] const bool kProgramResources = testing_support::UseProgramResources();

using testing_support::kClientTop;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kHighlight = 0xFF8080;  // RGB(255, 128, 128)
constexpr uint32_t kSentinel = 0x123456;   // a colour nothing draws

struct Cell {
  int left, top, right, bottom;  // the framed rectangle, client coordinates
};

Cell HeaderCell(int column) { return {70 + 40 * column, 22, 111 + 40 * column, 41}; }
Cell LabelCell(int row) { return {10, 40 + 18 * row, 71, 59 + 18 * row}; }
Cell BodyCell(int row, int column) {
  return {70 + 40 * column, 40 + 18 * row, 111 + 40 * column, 59 + 18 * row};
}

class GridViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProgramState();
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
    main_ = FindWindowW(u"QUENDA", u"Tarnel");
    platform_.PumpUntilIdle();
  }

  // Repaints the main window without erasing and presents it.
  void Repaint() {
    InvalidateRect(main_, nullptr, FALSE);
    platform_.PumpUntilIdle();
  }

  uint32_t At(int x, int y) const { return platform_.Pixel(x, y + kClientTop); }

  // The interior of the cell must show exactly `text` in black on
  // `background`, centred on the cell with its top two pixels below the
  // cell's top and cut at the interior: compared pixel for pixel with the
  // text engine drawing the text there on its own.
  void ExpectCellShows(const Cell& c, const std::u16string& text, uint32_t background) {
    SCOPED_TRACE(std::string("cell at ") + std::to_string(c.left) + "," + std::to_string(c.top));
    gdi::Rect interior{c.left + 1, c.top + 1 + kClientTop, c.right - 1, c.bottom - 1 + kClientTop};
    gdi::Framebuffer expected(gdi::Screen().width(), gdi::Screen().height());
    expected.Fill(interior, background);
    gdi::TextEngine& engine = gdi::TextEngine::Instance();
    int x = (c.left + c.right) / 2 - engine.MeasureWidth(text) / 2;
    engine.Draw(expected, x, c.top + 2 + kClientTop, text, kBlack, {&interior, 1});
    for (int y = interior.top; y < interior.bottom; ++y)
      for (int px = interior.left; px < interior.right; ++px)
        ASSERT_EQ(platform_.Pixel(px, y), expected.Pixel(px, y)) << "at " << px << "," << y - kClientTop;
  }

  testing_support::HeadlessPlatform platform_;
  HWND main_ = nullptr;
};

TEST_F(GridViewTest, FrameLinesLieOnTheGridsColumnsAndRows) {
  // Frame columns: the label column's left edge runs from the first row
  // down; the player columns' edges from the header down.
  for (int y = 40; y <= 256; ++y) EXPECT_EQ(At(10, y), kBlack) << "x 10, y " << y;
  for (int x : {70, 110, 150, 190, 230})
    for (int y = 22; y <= 256; ++y) EXPECT_EQ(At(x, y), kBlack) << "x " << x << ", y " << y;
  for (int x = 70; x <= 230; ++x) EXPECT_EQ(At(x, 22), kBlack) << "header top, x " << x;
  for (int row = 0; row <= 12; ++row)
    for (int x = 10; x <= 230; ++x)
      EXPECT_EQ(At(x, 40 + 18 * row), kBlack) << "row line " << row << ", x " << x;
  // The corner above the label column holds no cell.
  for (int y = 22; y < 40; ++y)
    for (int x = 10; x < 70; ++x) ASSERT_EQ(At(x, y), kWhite) << x << "," << y;
}

TEST_F(GridViewTest, NothingIsDrawnOutsideTheGridAndEverythingInsideIs) {
  // Paper the window with a colour nothing uses and repaint without erasing.
  gdi::Screen().Fill({0, kClientTop, 240, kClientTop + 268}, kSentinel);
  Repaint();
  for (int y = 0; y < 268; ++y)
    for (int x = 0; x < 240; ++x) {
      bool inGrid = x >= 10 && x <= 230 && y >= 22 && y <= 256 && !(x < 70 && y < 40);
      if (inGrid) {
        ASSERT_NE(At(x, y), kSentinel) << "not drawn at " << x << "," << y;
      } else {
        ASSERT_EQ(At(x, y), kSentinel) << "drawn outside the grid at " << x << "," << y;
      }
    }
}

TEST_F(GridViewTest, ANewCardShowsLabelsBlankHolesAndZeroTotals) {
  for (int column = 0; column < 4; ++column) ExpectCellShows(HeaderCell(column), u"", kWhite);
  for (int row = 0; row < 9; ++row) {
    ExpectCellShows(LabelCell(row), u"HOLE " + std::u16string(1, static_cast<char16_t>(u'1' + row)), kWhite);
    for (int column = 0; column < 4; ++column)
      ExpectCellShows(BodyCell(row, column), u"", row == 0 && column == 0 ? kHighlight : kWhite);
  }
  ExpectCellShows(LabelCell(9), u"OUT", kWhite);
  ExpectCellShows(LabelCell(10), u"IN", kWhite);
  ExpectCellShows(LabelCell(11), u"TOTAL", kWhite);
  for (int row = 9; row < 12; ++row)
    for (int column = 0; column < 4; ++column) ExpectCellShows(BodyCell(row, column), u"0", kWhite);
}

TEST_F(GridViewTest, TheBackHalfLabelsItsRowsTenToEighteen) {
  g_frontNine = 0;
  Repaint();
  for (int row = 0; row < 9; ++row)
    ExpectCellShows(LabelCell(row), u"HOLE 1" + std::u16string(1, static_cast<char16_t>(u'0' + row)), kWhite);
  ExpectCellShows(LabelCell(9), u"OUT", kWhite);
  ExpectCellShows(BodyCell(0, 0), u"", kHighlight);  // the cursor stays on the same cell
}

TEST_F(GridViewTest, CellsShowScoresAboveZeroAndTotalsAlways) {
  g_pScorecard->SetScore(1, 1, 4);
  g_pScorecard->SetScore(2, 10, 5);
  g_pScorecard->SetScore(3, 2, 0);
  g_pScorecard->SetScore(4, 3, -2);
  g_pScorecard->SetScore(4, 18, 123456789);
  struct Case {
    const char* name;
    int frontNine;
    Cell cell;
    std::u16string text;
  };
  const Case cases[] = {
      {"a score", 1, BodyCell(0, 0), u"4"},
      {"zero is blank", 1, BodyCell(1, 2), u""},
      {"a negative score is blank", 1, BodyCell(2, 3), u""},
      {"OUT counts the negative score", 1, BodyCell(9, 3), u"-2"},
      {"IN of the back half", 1, BodyCell(10, 1), u"5"},
      {"TOTAL", 1, BodyCell(11, 3), u"123456787"},
      {"a number wider than its cell is cut", 1, BodyCell(10, 3), u"123456789"},
      {"back half label", 0, LabelCell(0), u"HOLE 10"},
      {"back half last label", 0, LabelCell(8), u"HOLE 18"},
      {"back half hole 10", 0, BodyCell(0, 1), u"5"},
      {"back half hole 18", 0, BodyCell(8, 3), u"123456789"},
      {"back half shows the front's totals", 0, BodyCell(9, 0), u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_frontNine = c.frontNine;
    g_cursorCell = 20;  // row 5, column 0: away from every checked cell
    Repaint();
    ExpectCellShows(c.cell, c.text, kWhite);
  }
}

TEST_F(GridViewTest, OnlyTheCursorCellCarriesTheHighlight) {
  g_pScorecard->SetScore(2, 2, 3);
  for (int cursor : {0, 5, 35}) {
    SCOPED_TRACE(cursor);
    g_cursorCell = cursor;
    Repaint();
    Cell cell = BodyCell(cursor / 4, cursor % 4);
    ExpectCellShows(cell, cursor == 5 ? u"3" : u"", kHighlight);
    for (int y = 0; y < 268; ++y)
      for (int x = 0; x < 240; ++x) {
        bool inside = x > cell.left && x < cell.right - 1 && y > cell.top && y < cell.bottom - 1;
        if (!inside) {
          ASSERT_NE(At(x, y), kHighlight) << "highlight outside the cursor at " << x << "," << y;
        }
      }
  }
}

TEST_F(GridViewTest, NamesAreCentredInTheHeaderAndCutAtTheirCell) {
  g_pScorecard->SetPlayerName(1, u"山田太郎山田太郎");
  g_pScorecard->SetPlayerName(2, u"佐藤");
  g_pScorecard->SetPlayerName(4, u"100%");
  Repaint();
  ExpectCellShows(HeaderCell(0), u"山田太郎山田太郎", kWhite);
  ExpectCellShows(HeaderCell(1), u"佐藤", kWhite);
  ExpectCellShows(HeaderCell(2), u"", kWhite);
  ExpectCellShows(HeaderCell(3), u"100%", kWhite);
  // The long name reaches both sides of its interior, and no further.
  bool inkAtLeft = false, inkAtRight = false;
  for (int y = 23; y < 40; ++y) {
    inkAtLeft |= At(71, y) != kWhite;
    inkAtRight |= At(109, y) != kWhite;
    EXPECT_EQ(At(70, y), kBlack);
    EXPECT_EQ(At(110, y), kBlack);
  }
  EXPECT_TRUE(inkAtLeft);
  EXPECT_TRUE(inkAtRight);
}

TEST_F(GridViewTest, PaintingLeaksNoObjectAndNoContext) {
  int objects = gdi::LiveObjectCount();
  int contexts = gdi::LiveDeviceContextCount();
  Repaint();
  EXPECT_EQ(gdi::LiveObjectCount(), objects);
  EXPECT_EQ(gdi::LiveDeviceContextCount(), contexts);
  for (int i = 0; i < 1000; ++i) {
    g_cursorCell = i % 36;
    Repaint();
  }
  EXPECT_EQ(gdi::LiveObjectCount(), objects);
  EXPECT_EQ(gdi::LiveDeviceContextCount(), contexts);
}

TEST(GridViewLandscapeTest, TheGridIsCutAtTheWindowsBottom) {
  testing_support::HeadlessPlatform platform(320, 240);
  ASSERT_TRUE(CreateMainWindow(GetModuleHandleW(nullptr), SW_SHOW));
  platform.PumpUntilIdle();
  // The main window ends at screen y 214, where the menu bar begins: the
  // grid's frame column x 70 is drawn down to there and no further.
  const int menuBarTop = 240 - testing_support::kMenuBarHeight;
  for (int y = kClientTop + 22; y < menuBarTop; ++y) EXPECT_EQ(platform.Pixel(70, y), kBlack) << y;
  for (int y = menuBarTop; y < 240; ++y) EXPECT_NE(platform.Pixel(70, y), kBlack) << y;
  // Right of the grid the window stays white.
  for (int y = kClientTop; y < menuBarTop; ++y) EXPECT_EQ(platform.Pixel(300, y), kWhite) << y;
}

}  // namespace
