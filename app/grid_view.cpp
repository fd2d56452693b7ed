// The grid view: the header of player names, the label column, nine hole
// rows of the shown half, the OUT, IN and TOTAL rows, and the highlight of
// the cursor cell. Every paint draws all 64 cells from the round, the
// cursor and the half flag; the view keeps nothing between paints.
//
// Cells are framed rectangles whose neighbours share one frame line: the
// player columns are 41 pixels wide at a pitch of 40, the rows 19 tall at
// a pitch of 18 (app/grid_geometry.h).
#include "app/grid_geometry.h"
#include "app/main_window.h"
#include "state/program_state.h"

namespace {

const int kCellWidth = kColumnPitch + 1;
const int kLabelLeft = 10;
const int kLabelRight = kColumnLeft + 1;  // the label column and column 0 share a frame line
const int kHeaderTop = 22;
const int kHeaderBottom = kRowTop + 1;  // the header and row 0 share a frame line
const int kRowHeight = kRowPitch + 1;
const int kOutRow = kHoleRows;  // the hole rows, then OUT, IN and TOTAL
const int kInRow = kHoleRows + 1;
const int kRowCount = kHoleRows + 3;
const int kTextBufferLength = 100;
const int kTextTopInset = 2;  // the text's top below the cell's top

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kHighlight = RGB(255, 128, 128);

void FormatLabel(LPWSTR label, int row) {
  if (row < kHoleRows)
    wsprintfW(label, TEXT("HOLE %d"), HoleOfRow(row, g_frontNine));
  else if (row == kOutRow)
    wsprintfW(label, TEXT("OUT"));
  else if (row == kInRow)
    wsprintfW(label, TEXT("IN"));
  else
    wsprintfW(label, TEXT("TOTAL"));
}

// A hole cell shows a score above 0 and stays blank otherwise; the summary
// cells always show their number.
void FormatBodyText(LPWSTR text, int player, int row) {
  if (row < kHoleRows) {
    int score = g_pScorecard->GetScore(player, HoleOfRow(row, g_frontNine));
    if (score > 0) wsprintfW(text, TEXT("%d"), score);
  } else if (row == kOutRow) {
    wsprintfW(text, TEXT("%d"), g_pScorecard->GetOutTotal(player));
  } else if (row == kInRow) {
    wsprintfW(text, TEXT("%d"), g_pScorecard->GetInTotal(player));
  } else {
    wsprintfW(text, TEXT("%d"), g_pScorecard->GetTotal(player));
  }
}

}  // namespace

LRESULT PaintScorecard(HWND hWnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hWnd, &ps);
  SetTextAlign(hdc, TA_CENTER);

  // The header keeps the context's own white brush and background.
  for (int player = 1; player <= kPlayerColumns; ++player) {
    int left = kColumnLeft + kColumnPitch * (player - 1);
    Rectangle(hdc, left, kHeaderTop, left + kCellWidth, kHeaderBottom);
    DrawCellText(hdc, left, kHeaderTop, left + kCellWidth, kHeaderBottom,
                 g_pScorecard->GetPlayerName(player));
  }

  WCHAR label[kTextBufferLength];
  WCHAR text[kTextBufferLength];
  for (int row = 0; row < kRowCount; ++row) {
    int top = kRowTop + kRowPitch * row;
    int bottom = top + kRowHeight;
    Rectangle(hdc, kLabelLeft, top, kLabelRight, bottom);
    FormatLabel(label, row);
    SetBkColor(hdc, kWhite);
    DrawCellText(hdc, kLabelLeft, top, kLabelRight, bottom, label);

    for (int column = 0; column < kPlayerColumns; ++column) {
      int left = kColumnLeft + kColumnPitch * column;
      HGDIOBJ hDisplaced = SelectCellBrush(hdc, column, row);
      Rectangle(hdc, left, top, left + kCellWidth, bottom);
      ZeroMemory(text, sizeof(text));
      FormatBodyText(text, column + 1, row);
      DrawCellText(hdc, left, top, left + kCellWidth, bottom, text);
      // Deleting the white stock brush is ignored; the cursor's brush goes.
      DeleteObject(SelectObject(hdc, hDisplaced));
    }
  }

  EndPaint(hWnd, &ps);
  return 0;
}

HGDIOBJ SelectCellBrush(HDC hdc, int column, int row) {
  HGDIOBJ hBrush;
  if (row == g_cursorCell / kPlayerColumns && column == g_cursorCell % kPlayerColumns) {
    hBrush = CreateSolidBrush(kHighlight);
    SetBkColor(hdc, kHighlight);
  } else {
    hBrush = GetStockObject(WHITE_BRUSH);
    SetBkColor(hdc, kWhite);
  }
  return SelectObject(hdc, hBrush);
}

// The text box is the cell's interior; the text is centred on the cell and
// clipped to the box, which is filled with the background colour.
void DrawCellText(HDC hdc, int left, int top, int right, int bottom, LPCWSTR text) {
  RECT rcText = {left + 1, top + 1, right - 1, bottom - 1};
  ExtTextOutW(hdc, (left + right) / 2, top + kTextTopInset, ETO_OPAQUE | ETO_CLIPPED, &rcText, text,
              static_cast<UINT>(lstrlenW(text)), NULL);
}
