// The cursor, the keys and the stylus on the main window: the hit test,
// the arrow keys' wrap-around, and taps that move the cursor and open the
// keypad.
#include <gtest/gtest.h>

#include "app/grid_geometry.h"
#include "resources/resource.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

// The expected cells follow from 4 columns of 40 pixels starting at x 70 and 9 rows of 18 pixels
// starting at y 40, with cell = row * 4 + column. (71, 58) is column 0 and row (58 - 40) / 18 = 1,
// so cell 4; (229, 201) is the last pixel of column 3 and row 8, so cell 35. A frame line belongs
// to the cell on its right or below it, so x 230 and y 202, with no cell beyond them, give -1.
TEST(HitTestCellTest, MapsPointsToScoreCells) {
  struct Case {
    const char* name;
    int x, y, cell;
  };
  const Case cases[] = {
      {"top-left corner of cell 0", 70, 40, 0},
      {"bottom-right corner of cell 35", 229, 201, 35},
      {"the right frame of column 3", 230, 100, -1},
      {"the bottom frame of row 8", 100, 202, -1},
      {"the frame between columns 0 and 1 is column 1's", 110, 41, 1},
      {"the frame between rows 0 and 1 is row 1's", 71, 58, 4},
      {"the last pixel of cell 0", 109, 57, 0},
      {"the label column", 69, 40, -1},
      {"the header row", 90, 39, -1},
      {"the OUT row", 90, 210, -1},
      {"a point left of the window as 16 bits read it", 65535, 50, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HitTestCell(c.x, c.y), c.cell);
  }
}

class CellCursorTest : public ProgramTest {};

// The arrow moves are steps on one ring of 36 cells: left and right subtract or add 1, up and down
// subtract or add 4, modulo 36. Up from 2 gives 2 - 4 + 36 = 34 and down from 33 gives 37 - 36 =
// 1, so a vertical wrap keeps its column, while a horizontal step runs on into the neighbouring
// row.
TEST_F(CellCursorTest, ArrowKeysWrapAndEveryKeyRepaintsAndIsConsumed) {
  struct Case {
    const char* name;
    int from;
    UINT key;
    int to;
  };
  const Case cases[] = {
      {"left from the first cell to the last", 0, VK_LEFT, 35},
      {"right from the last cell to the first", 35, VK_RIGHT, 0},
      {"left from the second cell to the first", 1, VK_LEFT, 0},
      {"right from the last but one cell to the last", 34, VK_RIGHT, 35},
      {"up from the first cell of row 1 to the first cell", 4, VK_UP, 0},
      {"down from the last cell of row 7 to the last cell", 31, VK_DOWN, 35},
      {"left from a row's first cell to the last of the row above", 4, VK_LEFT, 3},
      {"right from a row's last cell to the first of the next", 3, VK_RIGHT, 4},
      {"up from row 0 to row 8 of the same column", 2, VK_UP, 34},
      {"down from row 8 to row 0 of the same column", 33, VK_DOWN, 1},
      {"down from the first cell of row 8 to the first cell", 32, VK_DOWN, 0},
      {"down from the last cell to the last cell of row 0", 35, VK_DOWN, 3},
      {"up from the first cell to the first cell of row 8", 0, VK_UP, 32},
      {"up from the last cell of row 0 to the last cell", 3, VK_UP, 35},
      {"up inside the grid", 13, VK_UP, 9},
      {"down inside the grid", 9, VK_DOWN, 13},
      {"right inside a row", 10, VK_RIGHT, 11},
      {"another key leaves the cursor", 5, 'A', 5},
      {"the soft key's code leaves the cursor", 5, VK_F1, 5},
  };
  user::Window* main = user::FromHandle(main_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cursorCell = c.from;
    // Painting what is pending empties the update region, so whatever it holds after the key was
    // put there by that key. SendMessageW then reaches the window procedure without a paint in
    // between that would empty it again.
    platform_.PumpUntilIdle();
    ASSERT_TRUE(main->update.Empty());
    EXPECT_EQ(SendMessageW(main_, WM_KEYDOWN, c.key, 0), 0);
    EXPECT_EQ(g_cursorCell, c.to);
    EXPECT_GE(g_cursorCell, 0);
    EXPECT_LT(g_cursorCell, kScoreCellCount);
    // The whole client area, without erasing.
    EXPECT_EQ(main->update.Bounds(), main->rect);
    EXPECT_FALSE(main->eraseNeeded);
  }
}

// Right and Down add 1 and 4 to the starting cell 0. The keys go through the event queue here, so
// the pixels are read after a real paint.
TEST_F(CellCursorTest, TheGridShowsTheMovedCursor) {
  platform_.PushKey(VK_RIGHT);
  platform_.PushKey(VK_DOWN);
  platform_.PumpUntilIdle();
  EXPECT_EQ(g_cursorCell, 5);
  // Row 1, column 1: the interior of (110, 58)-(151, 77).
  EXPECT_EQ(ClientPixel(112, 60), 0xFF8080u);
  EXPECT_EQ(ClientPixel(72, 42), 0xFFFFFFu);  // the old cursor cell is white again
}

// The pen-down alone moves the cursor; the pen-up opens the keypad only in the cell where the pen
// went down. (120, 70) is column 1 of row 1, cell 5, and (160, 70) is cell 6, so that stroke
// leaves the cursor on 5 and opens nothing.
TEST_F(CellCursorTest, TapsMoveTheCursorAndATapOnOneCellOpensTheKeypad) {
  struct Tap {
    int x, y;
  };
  struct Case {
    const char* name;
    Tap down, up;
    int cursor;  // after the tap
    bool keypadOpens;
    bool repaints;
  };
  const Case cases[] = {
      {"down and up on the same cell", {120, 70}, {125, 72}, 5, true, true},
      {"down and up on the cursor's own cell", {80, 45}, {85, 50}, 0, true, true},
      {"down on one cell, up on another", {120, 70}, {160, 70}, 5, false, true},
      {"down outside the cells, up on one", {40, 70}, {120, 70}, 0, false, false},
      {"down in the header", {90, 30}, {90, 30}, 0, false, false},
      {"down in the OUT row", {90, 210}, {90, 210}, 0, false, false},
      {"down on the frame right of column 3", {230, 70}, {230, 70}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cursorCell = 0;
    // Drained before the presents are counted, or a paint left from the case before would pass for
    // this tap's repaint.
    platform_.PumpUntilIdle();
    bool opened = false;
    bool repainted = false;
    int presents = platform_.screen().PresentCount();
    // The table holds client coordinates, while the screen's events count from the top of the
    // screen.
    platform_.screen().Push({host::EventType::PointerDown, c.down.x, c.down.y + testing_support::kClientTop});
    // The pen-down's repaint has been presented by the time the program waits.
    WhenIdle([&] { repainted = platform_.screen().PresentCount() > presents; });
    platform_.screen().Push({host::EventType::PointerUp, c.up.x, c.up.y + testing_support::kClientTop});
    // Runs after the pen-up has been handled. Escape closes the keypad, so the next case starts
    // from the main window again.
    WhenIdle([&] {
      if (OpenModal()) {
        opened = true;
        platform_.PushKey(VK_ESCAPE);
      }
    });
    platform_.PumpUntilIdle();
    EXPECT_EQ(opened, c.keypadOpens);
    EXPECT_EQ(g_cursorCell, c.cursor);
    EXPECT_EQ(repainted, c.repaints);
  }
}

}  // namespace
