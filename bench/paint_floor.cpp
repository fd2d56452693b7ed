// The floor for the grid's paint: the same picture as the grid view draws
// (the header of names, the label column, the 48 body cells with their
// shared frame lines, the cursor's highlight and every text), drawn by a
// plain painter with scalar per-pixel loops into a buffer of the main
// window's client width. Every pixel of the grid is written once (a cell
// writes its top and left frame lines and its interior; the last column
// and the last row also their right and bottom lines), then each glyph's
// coverage is blended over its cell. The glyphs' coverage masks are taken
// once, before the measured span, from the program's own text engine; the
// text's layout (its width, its centring on the cell, the clip to the
// interior) is worked out inside the span, as a painter has to.
//
// Run under `valgrind --tool=callgrind --toggle-collect='*MeasuredFloor*'`
// only the K paints are counted. Before it counts, the program checks that
// its picture is the one the real grid view presented on the headless
// screen, pixel for pixel, so the floor draws no less than the program.
//
//   paint_floor [K]    K paints, 100 by default
//
// Prints `paint_floor: pixels N`, the grid's pixels, which turns the floor
// into a cost per pixel. Status 0 when the picture matched and the paints
// ran, 1 otherwise.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/grid_geometry.h"
#include "app/main_window.h"
#include "bench/headless_bench.h"
#include "core/scorecard.h"
#include "gdi/framebuffer.h"
#include "gdi/text_engine.h"
#include "state/program_state.h"
#include "tests/support/headless_platform.h"
#include "tests/support/screen_layout.h"
#include "user/window.h"

namespace {

const long kDefaultPaints = 100;
const long kMaxPaints = 1000000;

// The grid view's layout (app/grid_view.cpp) and the main window's place on
// the screen, under the title bar.
using testing_support::kClientTop;
const int kClientWidth = 240;
const int kCellWidth = kColumnPitch + 1;
const int kRowHeight = kRowPitch + 1;
const int kLabelLeft = 10;
const int kHeaderTop = 22;
const int kRowCount = kHoleRows + 3;
const int kGridRight = kColumnLeft + kColumnPitch * kPlayerColumns + 1;
const int kGridBottom = kRowTop + kRowPitch * kRowCount + 1;
const int kTextTopInset = 2;

const uint32_t kBlack = 0x000000;
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kHighlight = 0xFF8080;

// One glyph's coverage: `width` x `height` bytes whose top left lies at
// (pen + dx, text top + dy).
struct Glyph {
  int advance = 0;
  int dx = 0, dy = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// A framed cell: its outer rectangle, which of its frame lines it writes,
// its interior's colour and its text.
struct Cell {
  int left, top, right, bottom;
  bool rightLine, bottomLine;
  uint32_t background;
  std::u16string text;
};

struct Picture {
  std::vector<Cell> cells;
  std::array<const Glyph*, 128> ascii{};
  std::unordered_map<char16_t, Glyph> glyphs;
};

// The glyph of `c` as the text engine draws it: drawn once in white on
// black, so that each pixel's blue channel is its coverage.
Glyph TakeGlyph(gdi::TextEngine& engine, char16_t c) {
  const int size = 64, origin = 16;
  gdi::Framebuffer scratch(size, size);
  scratch.Fill(scratch.Bounds(), 0);
  std::u16string text(1, c);
  gdi::Rect all = scratch.Bounds();
  engine.Draw(scratch, origin, origin, text, kWhite, {&all, 1});
  Glyph glyph;
  glyph.advance = engine.MeasureWidth(text);
  int left = size, top = size, right = -1, bottom = -1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (scratch.Pixel(x, y) & 0xFF) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  if (right < 0) return glyph;  // a space: an advance only
  glyph.dx = left - origin;
  glyph.dy = top - origin;
  glyph.width = right - left;
  glyph.height = bottom - top;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) glyph.coverage.push_back(static_cast<uint8_t>(scratch.Pixel(x, y)));
  return glyph;
}

std::u16string Number(int value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Label(int row) {
  if (row < kHoleRows) return u"HOLE " + Number(HoleOfRow(row, g_frontNine));
  if (row == kHoleRows) return u"OUT";
  return row == kHoleRows + 1 ? u"IN" : u"TOTAL";
}

std::u16string BodyText(int player, int row) {
  if (row < kHoleRows) {
    int score = g_pScorecard->GetScore(player, HoleOfRow(row, g_frontNine));
    return score > 0 ? Number(score) : u"";
  }
  if (row == kHoleRows) return Number(g_pScorecard->GetOutTotal(player));
  if (row == kHoleRows + 1) return Number(g_pScorecard->GetInTotal(player));
  return Number(g_pScorecard->GetTotal(player));
}

// The grid the program shows now: its cells, and the glyphs of their texts.
Picture TakePicture(gdi::TextEngine& engine) {
  Picture picture;
  for (int player = 1; player <= kPlayerColumns; ++player) {
    int left = kColumnLeft + kColumnPitch * (player - 1);
    picture.cells.push_back({left, kHeaderTop, left + kCellWidth, kRowTop + 1, player == kPlayerColumns,
                             false, kWhite, g_pScorecard->GetPlayerName(player)});
  }
  for (int row = 0; row < kRowCount; ++row) {
    int top = kRowTop + kRowPitch * row;
    bool last = row == kRowCount - 1;
    picture.cells.push_back(
        {kLabelLeft, top, kColumnLeft + 1, top + kRowHeight, false, last, kWhite, Label(row)});
    for (int column = 0; column < kPlayerColumns; ++column) {
      int left = kColumnLeft + kColumnPitch * column;
      bool cursor = row * kPlayerColumns + column == g_cursorCell;
      picture.cells.push_back({left, top, left + kCellWidth, top + kRowHeight, column == kPlayerColumns - 1,
                               last, cursor ? kHighlight : kWhite, BodyText(column + 1, row)});
    }
  }
  for (const Cell& cell : picture.cells)
    for (char16_t c : cell.text)
      if (!picture.glyphs.contains(c)) picture.glyphs.emplace(c, TakeGlyph(engine, c));
  for (const auto& [c, glyph] : picture.glyphs)
    if (c < 128) picture.ascii[c] = &glyph;
  return picture;
}

const Glyph& GlyphOf(const Picture& picture, char16_t c) {
  return c < 128 ? *picture.ascii[c] : picture.glyphs.find(c)->second;
}

// dst + (src - dst) * coverage / 255 in each channel, as the text engine blends.
uint32_t Blend(uint32_t source, uint32_t under, int a) {
  int sr = static_cast<int>(source >> 16 & 0xFF), sg = static_cast<int>(source >> 8 & 0xFF),
      sb = static_cast<int>(source & 0xFF);
  int dr = static_cast<int>(under >> 16 & 0xFF), dg = static_cast<int>(under >> 8 & 0xFF),
      db = static_cast<int>(under & 0xFF);
  return static_cast<uint32_t>(dr + (sr - dr) * a / 255) << 16 |
         static_cast<uint32_t>(dg + (sg - dg) * a / 255) << 8 |
         static_cast<uint32_t>(db + (sb - db) * a / 255);
}

void DrawCell(const Picture& picture, const Cell& cell, uint32_t* pixels) {
  int right = cell.rightLine ? cell.right : cell.right - 1;
  int bottom = cell.bottomLine ? cell.bottom : cell.bottom - 1;
  for (int y = cell.top; y < bottom; ++y) {
    uint32_t* row = pixels + y * kClientWidth;
    if (y == cell.top || y == cell.bottom - 1) {  // a frame line across
      for (int x = cell.left; x < right; ++x) row[x] = kBlack;
      continue;
    }
    row[cell.left] = kBlack;
    for (int x = cell.left + 1; x < cell.right - 1; ++x) row[x] = cell.background;
    if (cell.rightLine) row[cell.right - 1] = kBlack;
  }
  if (cell.text.empty()) return;
  int width = 0;
  for (char16_t c : cell.text) width += GlyphOf(picture, c).advance;
  int pen = (cell.left + cell.right) / 2 - width / 2;
  int textTop = cell.top + kTextTopInset;
  int clipLeft = cell.left + 1, clipTop = cell.top + 1, clipRight = cell.right - 1,
      clipBottom = cell.bottom - 1;
  for (char16_t c : cell.text) {
    const Glyph& glyph = GlyphOf(picture, c);
    for (int gy = 0; gy < glyph.height; ++gy) {
      int y = textTop + glyph.dy + gy;
      if (y < clipTop || y >= clipBottom) continue;
      uint32_t* row = pixels + y * kClientWidth;
      const uint8_t* coverage = glyph.coverage.data() + gy * glyph.width;
      for (int gx = 0; gx < glyph.width; ++gx) {
        int x = pen + glyph.dx + gx;
        int a = coverage[gx];
        if (a == 0 || x < clipLeft || x >= clipRight) continue;
        row[x] = Blend(kBlack, row[x], a);
      }
    }
    pen += glyph.advance;
  }
}

// Kept out of line so that callgrind can collect inside it alone.
[[gnu::noinline]] void MeasuredFloor(const Picture& picture, uint32_t* pixels, long paints) {
  for (long i = 0; i < paints; ++i)
    for (const Cell& cell : picture.cells) DrawCell(picture, cell, pixels);
}

}  // namespace

int main(int argc, char** argv) {
  long paints = kDefaultPaints;
  if (argc > 2 || (argc == 2 && !bench::ReadCount(argv[1], kMaxPaints, &paints))) {
    std::fprintf(stderr, "usage: paint_floor [K], K paints from 1 to %ld\n", kMaxPaints);
    return 1;
  }
  testing_support::UseProgramResources();
  testing_support::HeadlessPlatform platform;
  if (!bench::ShowMainWindow(platform, "paint_floor")) return 1;

  Picture picture = TakePicture(gdi::TextEngine::Instance());
  std::vector<uint32_t> pixels(static_cast<size_t>(kClientWidth) * kGridBottom,
                               testing_support::HeadlessPlatform::kUnpainted);
  MeasuredFloor(picture, pixels.data(), 1);
  long drawn = 0, differ = 0;
  for (int y = kHeaderTop; y < kGridBottom; ++y)
    for (int x = kLabelLeft; x < kGridRight; ++x) {
      uint32_t floor = pixels[static_cast<size_t>(y) * kClientWidth + x];
      if (floor == testing_support::HeadlessPlatform::kUnpainted) continue;  // the corner
      ++drawn;
      if (floor != platform.Pixel(x, kClientTop + y)) {
        if (differ++ == 0)
          std::fprintf(stderr, "paint_floor: (%d, %d) is #%06X, the grid view's #%06X\n", x, y, floor,
                       platform.Pixel(x, kClientTop + y));
      }
    }
  if (differ) {
    std::fprintf(stderr, "paint_floor: %ld of %ld pixels differ from the grid view's\n", differ, drawn);
    return 1;
  }
  MeasuredFloor(picture, pixels.data(), paints);
  std::printf("paint_floor: pixels %ld\n", drawn);
  std::printf("paint_floor: %ld paints\n", paints);
  return 0;
}
