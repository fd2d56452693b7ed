// Drawing primitives on a tiny screen: every case checks the whole bitmap,
// inside and outside what was drawn.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "gdi/bitmap.h"
#include "gdi/device_context.h"
#include "gdi/objects.h"
#include "gdi/region.h"

namespace {

// Draws through the Win32-style calls into the shared gdi::Screen() framebuffer and reads pixels
// back, to pin down clipping, origins, text placement, object lifetime and the setters' return
// values. The fixture starts each of its tests on an 8 x 8 screen of paper colour; the text tests
// resize that same screen and refill it before drawing. A context comes from MakeContext, is drawn
// through or queried, and is then destroyed by the test itself. The region test stands apart: it
// works on gdi::Region alone and touches no screen.
constexpr uint32_t kPaper = 0x00ABCDEF;  // what the screen holds before each case
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// Pixels hold red in the high byte, a COLORREF in the low one: RGB(255, 0, 0) is the COLORREF
// 0x0000FF and must come back from the screen as 0xFF0000.
constexpr uint32_t kRed = 0xFF0000;

class GdiTest : public ::testing::Test {
 protected:
  // The screen outlives a test and may still be 60 x 20 from a text test, so it is resized first
  // and then filled over its new bounds.
  void SetUp() override {
    gdi::Screen().Resize(8, 8);
    gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
  }

  // The caller owns the returned context and must pass it to gdi::DestroyDeviceContext.
  HDC MakeContext(int originX, int originY, const gdi::Rect& clip) {
    return gdi::CreateDeviceContext(0, originX, originY, gdi::Region(clip));
  }

  // The whole 8 x 8 screen as rows of letters: '.' paper, 'B' black, 'W'
  // white, 'R' red, '?' anything else.
  static std::string Picture() {
    std::string out;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint32_t p = gdi::Screen().Pixel(x, y);
        out += p == kPaper ? '.' : p == kBlack ? 'B' : p == kWhite ? 'W' : p == kRed ? 'R' : '?';
      }
      // The last row ends in a newline too, so an expected picture has 8 x 9 = 72 characters.
      out += '\n';
    }
    return out;
  }
};

TEST_F(GdiTest, RectangleFramesInThePenAndFillsInTheBrush) {
  struct Case {
    const char* name;
    int originX, originY;
    gdi::Rect clip;
    std::function<void(HDC)> draw;
    const char* expected;
  };
  // The brush is shared by several cases, whose lambdas capture the handle by value, so it must
  // stay alive until the loop is done.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom edges are exclusive: Rectangle(1, 1, 6, 5) covers x 1 to 5 and y 1 to 4, and
  // its one-pixel frame leaves an interior of 3 x 2.
  const Case cases[] = {
      {"right and bottom exclusive, white stock brush",
       0,
       0,
       {0, 0, 8, 8},
       [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
       "........\n"
       ".BBBBB..\n"
       ".BWWWB..\n"
       ".BWWWB..\n"
       ".BBBBB..\n"
       "........\n"
       "........\n"
       "........\n"},
      {"selected brush fills the interior",
       0,
       0,
       {0, 0, 8, 8},
       [red](HDC dc) {
         SelectObject(dc, red);
         Rectangle(dc, 0, 0, 4, 4);
       },
       "BBBB....\n"
       "BRRB....\n"
       "BRRB....\n"
       "BBBB....\n"
       "........\n"
       "........\n"
       "........\n"
       "........\n"},
      {"null pen and null brush draw nothing",
       0,
       0,
       {0, 0, 8, 8},
       [](HDC dc) {
         // Both stock objects are needed: with only one of them selected, the default black frame
         // or the default white interior would still appear.
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 0, 0, 8, 8);
       },
       "........\n........\n........\n........\n........\n........\n........\n........\n"},
      {"origin moves logical coordinates",
       2,
       3,
       {0, 0, 8, 8},
       [](HDC dc) { Rectangle(dc, 0, 0, 3, 3); },
       "........\n"
       "........\n"
       "........\n"
       "..BBB...\n"
       "..BWB...\n"
       "..BBB...\n"
       "........\n"
       "........\n"},
      {"clip region cuts the frame",
       0,
       0,
       {2, 0, 8, 3},
       [](HDC dc) { Rectangle(dc, 0, 0, 5, 5); },
       "..BBB...\n"
       "..WWB...\n"
       "..WWB...\n"
       "........\n"
       "........\n"
       "........\n"
       "........\n"
       "........\n"},
      {"drawing beyond the screen is cut at its edge",
       0,
       0,
       {-10, -10, 20, 20},
       [](HDC dc) { Rectangle(dc, 5, 5, 12, 12); },
       "........\n"
       "........\n"
       "........\n"
       "........\n"
       "........\n"
       ".....BBB\n"
       ".....BWW\n"
       ".....BWW\n"},
      {"FillRect fills without a frame",
       0,
       0,
       {0, 0, 8, 8},
       [red](HDC dc) {
         // FillRect gets its brush as an argument, so nothing is selected here. The rectangle
         // covers x 1 and 2 and y 2 to 6.
         RECT r{1, 2, 3, 7};
         FillRect(dc, &r, red);
       },
       "........\n"
       "........\n"
       ".RR.....\n"
       ".RR.....\n"
       ".RR.....\n"
       ".RR.....\n"
       ".RR.....\n"
       "........\n"},
      {"opaque text box with no text fills with the background colour",
       0,
       0,
       {0, 0, 8, 8},
       [](HDC dc) {
         // With a text length of 0 there is no ink, so the red can come only from ETO_OPAQUE
         // filling the box, x 2 to 5 and y 2 to 3.
         SetBkColor(dc, RGB(255, 0, 0));
         RECT box{2, 2, 6, 4};
         ExtTextOutW(dc, 4, 2, ETO_OPAQUE | ETO_CLIPPED, &box, u"", 0, nullptr);
       },
       "........\n"
       "........\n"
       "..RRRR..\n"
       "..RRRR..\n"
       "........\n"
       "........\n"
       "........\n"
       "........\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one screen; without this fill a case would see the drawing of the one
    // before.
    gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
    HDC dc = MakeContext(c.originX, c.originY, c.clip);
    c.draw(dc);
    gdi::DestroyDeviceContext(dc);
    EXPECT_EQ(Picture(), c.expected);
  }
  // Deleted only after the contexts are destroyed, because DeleteObject refuses a brush that is
  // still selected and one case leaves it so.
  DeleteObject(red);
}

TEST_F(GdiTest, TextIsClippedToItsBoxAndCentredOnItsReference) {
  gdi::Screen().Resize(60, 20);
  gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
  HDC dc = MakeContext(0, 0, {0, 0, 60, 20});
  SetTextAlign(dc, TA_CENTER);
  RECT box{10, 2, 30, 18};
  // The reference x of 20 is the middle of the box, so the overflow is cut at both ends. The box
  // is filled with the default white background, so a pixel in it that is not white is ink.
  ASSERT_TRUE(ExtTextOutW(dc, 20, 3, ETO_OPAQUE | ETO_CLIPPED, &box, u"WWWWWWWW", 8, nullptr));
  // Both start outside the screen's columns, so a run that draws no ink fails the checks below
  // instead of passing by chance.
  int inkLeft = 60, inkRight = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      uint32_t p = gdi::Screen().Pixel(x, y);
      bool inBox = x >= 10 && x < 30 && y >= 2 && y < 18;
      if (!inBox) {
        ASSERT_EQ(p, kPaper) << x << "," << y;
      } else if (p != kWhite) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
    }
  // Text wider than its box is cut on both sides.
  EXPECT_EQ(inkLeft, 10);
  // The box's right edge, 30, is exclusive, so 29 is the last column that may hold ink.
  EXPECT_EQ(inkRight, 29);
  gdi::DestroyDeviceContext(dc);
}

// The columns of the screen that hold any ink (anything but paper).
std::string InkColumns() {
  std::string out;
  for (int x = 0; x < gdi::Screen().width(); ++x) {
    bool ink = false;
    for (int y = 0; y < gdi::Screen().height(); ++y) ink = ink || gdi::Screen().Pixel(x, y) != kPaper;
    out += ink ? '#' : '.';
  }
  return out;
}

TEST_F(GdiTest, SpacingArrayPlacesEachCharacter) {
  gdi::Screen().Resize(60, 20);
  HDC dc = MakeContext(0, 0, {0, 0, 60, 20});
  // In opaque mode the background behind the text would differ from paper as well, and InkColumns
  // would count it as ink.
  SetBkMode(dc, TRANSPARENT);
  gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
  ASSERT_TRUE(ExtTextOutW(dc, 2, 2, 0, nullptr, u"l", 1, nullptr));
  // The columns of a single character drawn at x 2 serve as the pattern from which the
  // three-character picture is built.
  const std::string one = InkColumns();
  ASSERT_NE(one.find('#'), std::string::npos);

  // Each character starts where the advances before it put the pen.
  const int advances[] = {15, 15, 15};
  gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
  ASSERT_TRUE(ExtTextOutW(dc, 2, 2, 0, nullptr, u"lll", 3, advances));
  // The second and third characters start 15 and 15 + 15 = 30 pixels after the first. The loop
  // reads the untouched pattern and writes to the copy, so a shifted column is not shifted again.
  std::string expected = one;
  for (size_t x = 0; x < one.size(); ++x)
    if (one[x] == '#')
      for (size_t step : {15u, 30u})
        if (x + step < expected.size()) expected[x + step] = '#';
  EXPECT_EQ(InkColumns(), expected);

  // Centring places the sum of the advances (45) around the reference point:
  // it starts 45 / 2 = 22 pixels left of it.
  SetTextAlign(dc, TA_CENTER);
  gdi::Screen().Fill(gdi::Screen().Bounds(), kPaper);
  // 24 - 22 = 2 is the start of the left-aligned run above, so the same columns are expected.
  ASSERT_TRUE(ExtTextOutW(dc, 2 + 22, 2, 0, nullptr, u"lll", 3, advances));
  EXPECT_EQ(InkColumns(), expected);
  gdi::DestroyDeviceContext(dc);
}

TEST_F(GdiTest, ObjectsAreCountedSelectedAndDeletedAsOnThePlatform) {
  // Counts are compared with this starting value, not with zero. It is taken before the context is
  // made, so before + 1 also shows that a context does not count as an object.
  int before = gdi::LiveObjectCount();
  HDC dc = MakeContext(0, 0, {0, 0, 8, 8});
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(gdi::LiveObjectCount(), before + 1);

  // Selecting answers the brush it displaced: the initial white stock brush.
  HGDIOBJ displaced = SelectObject(dc, brush);
  EXPECT_EQ(displaced, GetStockObject(WHITE_BRUSH));
  // An object still selected is not deleted.
  EXPECT_FALSE(DeleteObject(brush));
  // Putting the old brush back releases the new one, which is what lets the next DeleteObject
  // succeed.
  EXPECT_EQ(SelectObject(dc, displaced), brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(gdi::LiveObjectCount(), before);
  // A deleted handle is gone; stock objects survive deletion uncounted.
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(gdi::LookupObject(GetStockObject(WHITE_BRUSH)), nullptr);
  EXPECT_EQ(gdi::LiveObjectCount(), before);
  gdi::DestroyDeviceContext(dc);

  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(0x1234), GetStockObject(WHITE_BRUSH)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A bitmap goes into no window's context, and displaces nothing there.
  HDC other = MakeContext(0, 0, {0, 0, 8, 8});
  HBITMAP bitmap = gdi::CreateBitmapObject({1, 1, {0x00FF0000}});
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  EXPECT_EQ(gdi::LookupDeviceContext(other)->font, GetStockObject(SYSTEM_FONT));
  // Deletion succeeding confirms that the refused selection left the bitmap unselected.
  EXPECT_TRUE(DeleteObject(bitmap));
  gdi::DestroyDeviceContext(other);
}

TEST_F(GdiTest, StateSettersAnswerThePreviousValue) {
  HDC dc = MakeContext(0, 0, {0, 0, 8, 8});
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
  EXPECT_EQ(SetTextAlign(dc, TA_CENTER), static_cast<UINT>(TA_LEFT | TA_TOP));
  EXPECT_EQ(SetTextAlign(dc, TA_LEFT), static_cast<UINT>(TA_CENTER));
  gdi::DestroyDeviceContext(dc);
  // The handle is dead from here on, and each setter reports that with its own error value in
  // place of a previous one.
  EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
  EXPECT_EQ(SetTextAlign(dc, 0), static_cast<UINT>(GDI_ERROR));
}

TEST(RegionTest, KeepsItsRectanglesDisjoint) {
  gdi::Region region({0, 0, 10, 10});
  region.Add({5, 5, 15, 15});
  region.Subtract({2, 2, 4, 4});
  int area = 0;
  for (const gdi::Rect& r : region.Rects()) area += r.Width() * r.Height();
  // Two squares of 100, less the 5 x 5 overlap counted once and the 2 x 2 hole, give 171.
  // Rectangles that overlapped would add up to more.
  EXPECT_EQ(area, 100 + 100 - 25 - 4);
  // The scan goes one pixel past the shape on each side, so inclusive left and top edges and
  // exclusive right and bottom ones are both tested.
  for (int y = -1; y < 16; ++y)
    for (int x = -1; x < 16; ++x) {
      bool expected = ((x < 10 && y < 10 && x >= 0 && y >= 0) || (x >= 5 && y >= 5 && x < 15 && y < 15)) &&
                      !(x >= 2 && x < 4 && y >= 2 && y < 4);
      EXPECT_EQ(region.Contains(x, y), expected) << x << "," << y;
    }
  region.IntersectWith(gdi::Rect{8, 8, 20, 20});
  EXPECT_EQ(region.Bounds(), (gdi::Rect{8, 8, 15, 15}));
}

}  // namespace
