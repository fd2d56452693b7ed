// The grid's geometry in client pixels, which the grid view draws and the
// cursor hit-tests: four player columns right of the label column and, under
// the header, the nine hole rows of the shown half, then OUT, IN and TOTAL.
// Cells are framed rectangles whose neighbours share one frame line, so a
// cell is one pixel wider and taller than its pitch.
#pragma once

const int kPlayerColumns = 4;                            // one score column a player
const int kHoleRows = 9;                                 // rows 0 to 8 show the holes of the shown half
const int kScoreCellCount = kPlayerColumns * kHoleRows;  // the cursor's cells: row * kPlayerColumns + column
const int kColumnLeft = 70;                              // left of player column 0
const int kColumnPitch = 40;
const int kRowTop = 40;  // top of row 0
const int kRowPitch = 18;

// The hole that hole row `row` shows: holes 1 to 9 while the front nine are
// shown, 10 to 18 otherwise.
inline int HoleOfRow(int row, int frontNine) { return frontNine ? row + 1 : row + kHoleRows + 1; }
