// Deferred window moves and bitmaps on the headless screen: a batch moves
// nothing until it ends and then moves every window, which hears WM_MOVE
// and WM_SIZE; the failures and what they leave; bitmap resources decoded,
// loaded as GDI objects, drawn by an SS_BITMAP static and released.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "kernel/bitmap_resource.h"
#include "kernel/module.h"
#include "tests/byte_builder.h"
#include "tests/resources/test_resource.h"
#include "tests/support/headless_platform.h"
#include "tests/support/test_picture.h"
#include "user/deferred_moves.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

using testing_bytes::ByteBuilder;

std::vector<std::string> g_heard;  // WM_MOVE and WM_SIZE of the movers, as text

// Writes each move and size message into g_heard as a line such as "1 move 50,60", in the order
// they arrive, and answers 0 without passing them on. Everything else gets the default handling.
LRESULT CALLBACK MoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOVE || message == WM_SIZE) {
    char line[64];
    // The halves of lParam are signed for a position: an x of -5 arrives as 0xFFFB and without the
    // cast to SHORT would print as 65531.
    std::snprintf(line, sizeof line, "%d %s %d,%d", static_cast<int>(user::FromHandle(window)->id),
                  message == WM_MOVE ? "move" : "size", static_cast<SHORT>(LOWORD(lParam)),
                  static_cast<SHORT>(HIWORD(lParam)));
    g_heard.push_back(line);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A window's rectangle: the parent's client coordinates for a child, the
// screen's for a top-level window.
RECT PlaceOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  if (user::Window* w = user::FromHandle(window); w && w->parent) {
    // The parent's window corner serves as its client origin, which holds for the windows made
    // here: a child at (15,50) on the screen in a parent at (5,40) is at (10,10).
    r.left -= w->parent->rect.left;
    r.right -= w->parent->rect.left;
    r.top -= w->parent->rect.top;
    r.bottom -= w->parent->rect.top;
  }
  return r;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

class DeferredMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_heard.clear();
    // The armed failure is state outside the fixture. It is cleared before and after each test, so
    // a test that stops before using it up does not make a later one fail.
    user::FailNextDeferredMove(user::DeferredMoveStep::None);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MoverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"Mover";
    ASSERT_NE(RegisterClassW(&wc), 0);
    parent_ = CreateWindowExW(0, u"Mover", u"Parent", WS_VISIBLE, 0, 30, 240, 260, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // Both top-level windows cover the same place and this one, made later, lies on top. The test
    // that reads a static's pixels puts its control here for that reason.
    other_ = CreateWindowExW(0, u"Mover", u"Other", WS_VISIBLE, 0, 30, 240, 260, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    ASSERT_NE(other_, nullptr);
    for (int i = 0; i < 3; ++i) {
      // Ids 1 to 3, 40 apart downwards: the second child is at (10,50)-(40,70). The expected texts
      // in the tests rest on these places.
      children_[i] = Child(parent_, 1 + i, 10, 10 + 40 * i);
      ASSERT_NE(children_[i], nullptr);
    }
    stranger_ = Child(other_, 9, 10, 10);
    ASSERT_NE(stranger_, nullptr);
    // Creating the windows sends moves and sizes and leaves painting to do. The queue is run dry
    // first and g_heard emptied after it, so a test hears only its own moves.
    platform_.PumpUntilIdle();
    g_heard.clear();
  }

  void TearDown() override { user::FailNextDeferredMove(user::DeferredMoveStep::None); }

  static HWND Child(HWND parent, int id, int x, int y) {
    // For a child window the menu argument carries its id, which MoverProc prints in front of each
    // line.
    return CreateWindowExW(0, u"Mover", u"", WS_CHILD | WS_VISIBLE, x, y, 30, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
  }

  testing_support::HeadlessPlatform platform_;
  HWND parent_ = nullptr;
  HWND other_ = nullptr;
  HWND children_[3] = {};
  HWND stranger_ = nullptr;  // a child of the other window
};

TEST_F(DeferredMovesTest, ABatchMovesNothingUntilItEndsThenMovesEveryWindow) {
  // The counts are compared with their values at the start instead of with fixed numbers, so
  // batches begun by earlier tests do not matter.
  user::DeferredBatchCounts before = user::CountDeferredBatches();
  // Room for one move; the batch grows for the other two.
  HDWP batch = BeginDeferWindowPos(1);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(user::CountDeferredBatches().open, before.open + 1);
  // The returned handle is the one to go on with, and null means failure. Growing past the room
  // asked for keeps the handle the same here.
  EXPECT_EQ(DeferWindowPos(batch, children_[0], nullptr, 50, 60, 70, 30, SWP_NOZORDER), batch);
  // The zeros are ignored because of the flags: SWP_NOSIZE keeps 30 x 20, giving
  // (100,110)-(130,130), and SWP_NOMOVE below keeps (10,90), giving (10,90)-(54,123).
  EXPECT_EQ(DeferWindowPos(batch, children_[1], nullptr, 100, 110, 0, 0, SWP_NOZORDER | SWP_NOSIZE), batch);
  EXPECT_EQ(DeferWindowPos(batch, children_[2], nullptr, 0, 0, 44, 33, SWP_NOZORDER | SWP_NOMOVE), batch);

  const std::string unmoved[] = {"(10,10)-(40,30)", "(10,50)-(40,70)", "(10,90)-(40,110)"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(PlaceOf(children_[i])), unmoved[i]) << i;
  EXPECT_TRUE(g_heard.empty());

  EXPECT_TRUE(EndDeferWindowPos(batch));
  const std::string moved[] = {"(50,60)-(120,90)", "(100,110)-(130,130)", "(10,90)-(54,123)"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(PlaceOf(children_[i])), moved[i]) << i;
  // Each window hears what changed, in the order of the moves, in its
  // parent's client coordinates.
  const std::vector<std::string> heard = {"1 move 50,60", "1 size 70,30", "2 move 100,110", "3 size 44,33"};
  EXPECT_EQ(g_heard, heard);

  // The batch is freed: its handle is no batch any more.
  EXPECT_EQ(user::CountDeferredBatches().open, before.open);
  EXPECT_EQ(user::CountDeferredBatches().begun, before.begun + 1);
  // The last error keeps its value until something sets it, so it is cleared first to show that
  // the next call set it.
  SetLastError(0);
  EXPECT_FALSE(EndDeferWindowPos(batch));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeferredMovesTest, TopLevelWindowsMoveInScreenCoordinatesAndNoRedrawLeavesThemUnpainted) {
  struct Case {
    const char* name;
    UINT flags;
    bool repainted;
  };
  const Case cases[] = {
      {"redrawn", SWP_NOZORDER, true},
      {"not redrawn", SWP_NOZORDER | SWP_NOREDRAW, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moving the windows back at the end of a case asks for repainting. Running the queue dry here
    // empties the update regions, so the check below sees only what this case's batch added.
    platform_.PumpUntilIdle();
    g_heard.clear();
    HDWP batch = BeginDeferWindowPos(2);
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(DeferWindowPos(batch, parent_, nullptr, 5, 40, 200, 150, c.flags), batch);
    ASSERT_EQ(DeferWindowPos(batch, other_, nullptr, 20, 50, 100, 100, c.flags), batch);
    ASSERT_TRUE(EndDeferWindowPos(batch));
    EXPECT_EQ(Text(PlaceOf(parent_)), "(5,40)-(205,190)");
    EXPECT_EQ(Text(PlaceOf(other_)), "(20,50)-(120,150)");
    // The children went with their parents.
    EXPECT_EQ(Text(PlaceOf(children_[0])), "(10,10)-(40,30)");
    RECT screen{};
    GetWindowRect(children_[0], &screen);
    // The child keeps its place in the parent, so on the screen it is at (5,40) + (10,10) =
    // (15,50).
    EXPECT_EQ(Text(screen), "(15,50)-(45,70)");
    // The update region is what still waits to be painted. It has to be read before the queue runs
    // again, since painting would empty it in both cases.
    EXPECT_EQ(!user::FromHandle(parent_)->update.Empty(), c.repainted);
    // Moved back for the next case.
    MoveWindow(parent_, 0, 30, 240, 260, TRUE);
    MoveWindow(other_, 0, 30, 240, 260, TRUE);
  }
}

TEST_F(DeferredMovesTest, AFailedAdditionDropsTheBatchWithEveryMoveInIt) {
  struct Case {
    const char* name;
    int window;  // 0: a child of the batch's parent; 1: a child of another; 2: no window
    bool otherInsertAfter;
    UINT flags;
    bool armed;   // the test hook makes the addition fail
    DWORD error;  // 0: the addition succeeds
  };
  // With SWP_NOZORDER the window to go behind is ignored, so the second case succeeds although it
  // names one; without the flag the same argument is refused as not supported.
  const Case cases[] = {
      {"a sibling", 0, false, SWP_NOZORDER, false, 0},
      {"a sibling behind another, the z-order kept", 0, true, SWP_NOZORDER, false, 0},
      {"no window", 2, false, SWP_NOZORDER, false, ERROR_INVALID_PARAMETER},
      {"a window of another parent", 1, false, SWP_NOZORDER, false, ERROR_INVALID_PARAMETER},
      {"behind another window", 0, true, 0, false, ERROR_NOT_SUPPORTED},
      {"a flag deferred moves do not take", 0, false, SWP_NOZORDER | SWP_SHOWWINDOW, false,
       ERROR_INVALID_FLAGS},
      {"memory runs out", 0, false, SWP_NOZORDER, true, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that succeeds leaves both children moved, so each case starts by putting them back
    // where the expected texts have them.
    MoveWindow(children_[0], 10, 10, 30, 20, TRUE);
    MoveWindow(children_[1], 10, 50, 30, 20, TRUE);
    size_t open = user::CountDeferredBatches().open;
    HDWP batch = BeginDeferWindowPos(2);
    ASSERT_NE(batch, nullptr);
    // A good move goes in first. It gives the batch its parent, which the stranger then does not
    // share, and it is the move that must be lost when the second addition fails.
    ASSERT_EQ(DeferWindowPos(batch, children_[0], nullptr, 70, 70, 30, 20, SWP_NOZORDER), batch);

    // 0x40 is a number used as a handle that belongs to no window.
    HWND window = c.window == 0 ? children_[1] : c.window == 1 ? stranger_ : reinterpret_cast<HWND>(0x40);
    // Armed only after the good move went in, or that addition would use the failure up.
    if (c.armed) user::FailNextDeferredMove(user::DeferredMoveStep::Defer);
    SetLastError(0);
    HDWP added =
        DeferWindowPos(batch, window, c.otherInsertAfter ? children_[2] : nullptr, 80, 80, 30, 20, c.flags);
    EXPECT_EQ(added, c.error ? nullptr : batch);
    EXPECT_EQ(GetLastError(), c.error);

    SetLastError(0);
    EXPECT_EQ(EndDeferWindowPos(batch), c.error ? FALSE : TRUE);
    // A failed addition has already freed the batch, so ending it finds an invalid handle. After a
    // good addition the end succeeds and leaves the cleared error at 0.
    EXPECT_EQ(GetLastError(), c.error ? static_cast<DWORD>(ERROR_INVALID_HANDLE) : 0u);
    // A dropped batch moved nothing, not even its earlier, good move.
    EXPECT_EQ(Text(PlaceOf(children_[0])), c.error ? "(10,10)-(40,30)" : "(70,70)-(100,90)");
    EXPECT_EQ(Text(PlaceOf(children_[1])), c.error ? "(10,50)-(40,70)" : "(80,80)-(110,100)");
    // The count is back where it was on both paths: the failed addition or the end has freed the
    // batch, so a caller does not have to end one that was dropped.
    EXPECT_EQ(user::CountDeferredBatches().open, open);
  }
  // The z-order is as it was.
  const std::vector<user::Window*>& order = user::FromHandle(parent_)->children;
  ASSERT_EQ(order.size(), 3u);
  // With three entries and the first and last in place, the middle one can only be the second
  // child.
  EXPECT_EQ(order[0]->handle, children_[0]);
  EXPECT_EQ(order[2]->handle, children_[2]);
}

TEST_F(DeferredMovesTest, BeginAndEndFailAsThePlatformDoes) {
  user::DeferredBatchCounts before = user::CountDeferredBatches();
  SetLastError(0);
  // A negative count is refused as a bad argument, while 0 further down is a valid count.
  EXPECT_EQ(BeginDeferWindowPos(-1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  user::FailNextDeferredMove(user::DeferredMoveStep::Begin);
  SetLastError(0);
  EXPECT_EQ(BeginDeferWindowPos(3), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The failure was used up: the next one succeeds, also with no room.
  HDWP empty = BeginDeferWindowPos(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(EndDeferWindowPos(empty));
  // Only a batch that was really made counts as begun: of the three tries so far, the negative
  // count and the armed failure add nothing.
  EXPECT_EQ(user::CountDeferredBatches().begun, before.begun + 1);

  SetLastError(0);
  // The batch was ended above. Adding to it reports a bad parameter, where ending it a second time
  // reports an invalid handle.
  EXPECT_EQ(DeferWindowPos(empty, children_[0], nullptr, 1, 1, 1, 1, SWP_NOZORDER), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // An end that fails frees the batch and moves nothing.
  HDWP batch = BeginDeferWindowPos(1);
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(DeferWindowPos(batch, children_[0], nullptr, 70, 70, 30, 20, SWP_NOZORDER), batch);
  // Armed after the addition so that the end itself fails, with a good move waiting in the batch.
  user::FailNextDeferredMove(user::DeferredMoveStep::End);
  SetLastError(0);
  EXPECT_FALSE(EndDeferWindowPos(batch));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(Text(PlaceOf(children_[0])), "(10,10)-(40,30)");
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(user::CountDeferredBatches().open, before.open);

  // A window destroyed before the end is passed over; the others move.
  batch = BeginDeferWindowPos(2);
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(DeferWindowPos(batch, children_[0], nullptr, 70, 70, 30, 20, SWP_NOZORDER), batch);
  ASSERT_EQ(DeferWindowPos(batch, children_[1], nullptr, 80, 80, 30, 20, SWP_NOZORDER), batch);
  // The batch still holds the handle of this window, so the end meets one that no longer exists.
  DestroyWindow(children_[0]);
  SetLastError(0);
  // False does not mean here that nothing moved: the second child moves all the same, unlike in
  // the armed failure above, which moves nothing. A caller cannot tell from the result alone and
  // has to look at the error.
  EXPECT_FALSE(EndDeferWindowPos(batch));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(Text(PlaceOf(children_[1])), "(80,80)-(110,100)");
  EXPECT_EQ(user::CountDeferredBatches().open, before.open);
}

// ---- Bitmaps -------------------------------------------------------------

// The test script's bitmap 110 is tests/resources/test_bitmap.txt's picture.
using testing_support::kPicture;
using testing_support::kPictureHeight;
using testing_support::kPictureWidth;
using testing_support::PictureColor;
using testing_support::PicturePixels;

// A BITMAPINFOHEADER of `size` bytes (a later version's is longer; the
// rest is zeros).
void InfoHeader(ByteBuilder& out, int32_t width, int32_t height, uint16_t bits, uint32_t colorsUsed = 0,
                uint32_t compression = 0, uint16_t planes = 1, uint32_t size = 40) {
  // A negative height keeps its bits in the cast: -2 is written as 0xFFFFFFFE, which marks rows
  // stored from the top down.
  out.Dword(size).Dword(static_cast<uint32_t>(width)).Dword(static_cast<uint32_t>(height));
  out.Word(planes).Word(bits);
  // The zeros between the compression and the colours used are the image size and the two
  // resolutions; the last is the count of important colours.
  out.Dword(compression).Dword(0).Dword(0).Dword(0).Dword(colorsUsed).Dword(0);
  // The sizes are unsigned, so without the comparison a size below 40 would wrap round to a huge
  // count. 108 gives 68 zeros.
  out.Zeros(size > 40 ? size - 40 : 0);
}

// Blue, green, red: a pixel of 24 bits.
void Bgr(ByteBuilder& out, uint32_t rgb) {
  // 0x102030 goes out as 30 20 10.
  for (int shift : {0, 8, 16}) out.Byte(static_cast<uint8_t>(rgb >> shift));
}

// A palette entry: blue, green, red and a reserved zero.
void PaletteEntry(ByteBuilder& out, uint32_t rgb) {
  Bgr(out, rgb);
  out.Byte(0);
}

TEST(BitmapResourceTest, DecodesEachDepthAndRefusesWhatItCannotRead) {
  // Colours as 0xRRGGBB. In all but kC the three bytes differ, so a decoder that swapped blue and
  // red would show.
  constexpr uint32_t kA = 0x102030, kB = 0xA0B0C0, kC = 0x0000FF, kD = 0xFEDCBA;
  struct Case {
    const char* name;
    std::function<void(ByteBuilder&)> write;
    // The size expected of the decoded image, so the height is positive even where the header's is
    // negative.
    int width, height;
    std::vector<uint32_t> pixels;  // top row first; empty: refused
  };
  const Case cases[] = {
      {"1 bit, 2 x 2, bottom row first",
       [](ByteBuilder& b) {
         InfoHeader(b, 2, 2, 1);
         // With 0 colours used the palette has as many entries as the depth allows, two for 1 bit.
         PaletteEntry(b, kA);
         PaletteEntry(b, kB);
         // The highest bit is the leftmost pixel, so 0x40 gives indices 0 and 1. A row is filled
         // up to a multiple of four bytes, hence the three zeros.
         b.Byte(0x40).Zeros(3);  // bottom row: 0 1
         b.Byte(0x80).Zeros(3);  // top row: 1 0
       },
       2,
       2,
       {kB, kA, kA, kB}},
      {"4 bits, 3 x 1, of 3 colours used",
       [](ByteBuilder& b) {
         InfoHeader(b, 3, 1, 4, 3);
         PaletteEntry(b, kA);
         PaletteEntry(b, kB);
         PaletteEntry(b, kC);
         // The high half of a byte is the left pixel: 0x21 gives indices 2 and 1, and the next
         // byte's high half gives 0, so the row is kC, kB, kA.
         b.Byte(0x21).Byte(0x00).Zeros(2);
       },
       3,
       1,
       {kC, kB, kA}},
      {"8 bits, 2 x 2, top row first",
       [](ByteBuilder& b) {
         // The negative height puts the first stored row on top, so indices 3, 2, 1, 0 come out in
         // the order they are written.
         InfoHeader(b, 2, -2, 8, 4);
         for (uint32_t c : {kA, kB, kC, kD}) PaletteEntry(b, c);
         b.Byte(3).Byte(2).Zeros(2);  // top row
         b.Byte(1).Byte(0).Zeros(2);
       },
       2,
       2,
       {kD, kC, kB, kA}},
      {"24 bits, 2 x 2, rows padded",
       [](ByteBuilder& b) {
         InfoHeader(b, 2, 2, 24);
         Bgr(b, kC);
         Bgr(b, kD);
         // Two pixels take 6 bytes and the row is filled up to 8. A decoder that forgot this would
         // read the next row's first pixel from the padding.
         b.Zeros(2);
         Bgr(b, kA);
         Bgr(b, kB);
         b.Zeros(2);
       },
       2,
       2,
       {kA, kB, kC, kD}},
      {"32 bits after a later, longer header, the fourth byte ignored",
       [](ByteBuilder& b) {
         // The pixels start after the length the header states, 108. Taken from byte 40 they would
         // all be zeros.
         InfoHeader(b, 1, 2, 32, 0, 0, 1, 108);
         Bgr(b, kA);
         b.Byte(0xFF);
         Bgr(b, kB);
         b.Byte(0x7F);
       },
       1,
       2,
       {kB, kA}},
      {"24 bits with a palette nothing uses",
       [](ByteBuilder& b) {
         // One palette entry stands between header and pixels although 24-bit pixels need none. It
         // has to be skipped, or kD's bytes would be read as the pixel.
         InfoHeader(b, 1, 1, 24, 1);
         PaletteEntry(b, kD);
         Bgr(b, kC);
         b.Zeros(1);
       },
       1,
       1,
       {kC}},
      {"cut inside the header", [](ByteBuilder& b) { b.Dword(40).Dword(1); }, 0, 0, {}},
      {"a header shorter than BITMAPINFOHEADER",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 1, 24);
         // Only the length stated in the first word is changed to 12; the full 40 bytes are still
         // there, so the refusal comes from the stated length.
         b.PatchDword(0, 12);
         Bgr(b, kA);
         b.Zeros(1);
       },
       0,
       0,
       {}},
      {"cut inside the palette",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 1, 1);
         // A 1-bit image with 0 colours used needs two entries, and the data ends after the first.
         PaletteEntry(b, kA);
       },
       0,
       0,
       {}},
      {"cut inside the rows",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 2, 24);
         Bgr(b, kA);
         b.Zeros(1);
         // The second row has its three colour bytes but not the fourth, the padding. A row cut in
         // its padding is refused too.
         Bgr(b, kB);
       },
       0,
       0,
       {}},
      {"an index past the colours used",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 1, 8, 2);
         PaletteEntry(b, kA);
         PaletteEntry(b, kB);
         // Two colours are given, so 0 and 1 are the valid indices; 2 would read past the palette.
         b.Byte(2).Zeros(3);
       },
       0,
       0,
       {}},
      {"more colours than the depth has",
       [](ByteBuilder& b) {
         // One bit can name two colours, and the header claims three.
         InfoHeader(b, 1, 1, 1, 3);
         for (uint32_t c : {kA, kB, kC}) PaletteEntry(b, c);
         b.Zeros(4);
       },
       0,
       0,
       {}},
      {"compressed",
       [](ByteBuilder& b) {
         // The last argument is the compression. The palette and the row are complete, so nothing
         // else gives a reason to refuse.
         InfoHeader(b, 1, 1, 8, 1, 1);
         PaletteEntry(b, kA);
         b.Zeros(4);
       },
       0,
       0,
       {}},
      {"16 bits a pixel",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 1, 16);
         b.Zeros(4);
       },
       0,
       0,
       {}},
      {"two planes",
       [](ByteBuilder& b) {
         InfoHeader(b, 1, 1, 24, 0, 0, 2);
         b.Zeros(4);
       },
       0,
       0,
       {}},
      {"no width", [](ByteBuilder& b) { InfoHeader(b, 0, 1, 24); }, 0, 0, {}},
      {"no height", [](ByteBuilder& b) { InfoHeader(b, 1, 0, 24); }, 0, 0, {}},
      {"the most negative height",
       [](ByteBuilder& b) {
         // Its positive counterpart does not fit in 32 bits, so the decoder has to refuse it
         // before turning the sign round.
         InfoHeader(b, 1, INT32_MIN, 24);
         b.Zeros(64);
       },
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder bytes;
    c.write(bytes);
    std::optional<kernel::BitmapImage> image = kernel::DecodeBitmapResource(bytes.bytes());
    // No expected pixels means the data must be refused, so a case cannot ask for an image and
    // leave its pixels out.
    ASSERT_EQ(image.has_value(), !c.pixels.empty());
    if (!image) continue;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->pixels, c.pixels);
  }
}

TEST_F(DeferredMovesTest, LoadBitmapMakesAnObjectOfTheResourceThatDeleteObjectReleases) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Taken before the load as the baseline: one more while the bitmap lives, and the same again
  // once both loads are deleted.
  int objects = gdi::LiveObjectCount();
  HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCE(IDB_TEST_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(gdi::LiveObjectCount(), objects + 1);
  const gdi::Object* object = gdi::LookupObject(bitmap);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->kind, gdi::ObjectKind::Bitmap);
  EXPECT_EQ(object->width, kPictureWidth);
  EXPECT_EQ(object->height, kPictureHeight);
  EXPECT_EQ(object->pixels, PicturePixels());
  // Every load is an object of its own.
  HBITMAP again = LoadBitmapW(instance, MAKEINTRESOURCE(IDB_TEST_BITMAP));
  EXPECT_NE(again, bitmap);
  EXPECT_TRUE(DeleteObject(again));

  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(gdi::LiveObjectCount(), objects);
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeferredMovesTest, LoadBitmapAnswersNullForWhatIsNoBitmap) {
  // A module whose bitmap 7 is cut inside its rows.
  ByteBuilder cut;
  InfoHeader(cut, 4, 4, 24);
  // The header asks for four rows of 12 bytes, 48 in all, and 10 follow.
  cut.Zeros(10);
  testing_bytes::ResEntryFields entry;
  entry.type = uint16_t{2};  // RT_BITMAP
  entry.name = uint16_t{7};
  entry.data = cut.bytes();
  HINSTANCE broken = kernel::RegisterModule(testing_bytes::ResFile({entry}));
  ASSERT_NE(broken, nullptr);

  struct Case {
    const char* name;
    HINSTANCE instance;
    LPCWSTR bitmap;
    DWORD error;
  };
  // The errors tell the stages apart: bad arguments, then a lookup by type and name, which does
  // not find an icon under the bitmap type, then data that was found but cannot be decoded.
  const Case cases[] = {
      {"no such bitmap", GetModuleHandleW(nullptr), MAKEINTRESOURCE(999), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"an icon's name", GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDI_TEST_ICON),
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a bitmap cut short", broken, MAKEINTRESOURCE(7), ERROR_INVALID_DATA},
      {"no module", nullptr, MAKEINTRESOURCE(IDB_TEST_BITMAP), ERROR_INVALID_PARAMETER},
      {"no name", GetModuleHandleW(nullptr), nullptr, ERROR_INVALID_PARAMETER},
  };
  int objects = gdi::LiveObjectCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(LoadBitmapW(c.instance, c.bitmap), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    // A load that fails, even after finding the resource, must not leave an object behind.
    EXPECT_EQ(gdi::LiveObjectCount(), objects);
  }
}

TEST_F(DeferredMovesTest, AnSsBitmapStaticDrawsItsBitmapAtItsTopLeftCorner) {
  HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDB_TEST_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  // At (20,40) in a window whose corner is at (0,30), the control lands on the screen at (20,70).
  HWND picture = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 20, 40, 12, 8, other_,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(picture, nullptr);
  // The message answers with the image shown before; a static made without one has none, so 0.
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)), bitmap);
  platform_.PumpUntilIdle();
  RECT r{};
  GetWindowRect(picture, &r);
  ASSERT_EQ(Text(r), "(20,70)-(32,78)");  // inside the window on top
  // The whole control: the picture at the corner, the background beside
  // and below it.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
      // The bounds are tested first because the control is larger than the picture, and kPicture
      // must not be indexed outside it. White is the background expected around it.
      uint32_t expected = x < kPictureWidth && y < kPictureHeight ? PictureColor(kPicture[y][x]) : 0xFFFFFF;
      EXPECT_EQ(platform_.Pixel(r.left + x, r.top + y), expected);
    }
  }
  // The bitmap set is the caller's: the static leaves it when it goes.
  DestroyWindow(picture);
  // That the delete succeeds is the proof that destroying the static did not free the bitmap
  // already.
  EXPECT_TRUE(DeleteObject(bitmap));
}

// Gives a class the default handling of all messages, enough for controls that the dialog must be
// able to create but the test does not look at.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Escape ends the dialog.
INT_PTR CALLBACK QuietDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // The dialog manager turns the Escape key into this command. The id passed on becomes the result
  // of DialogBoxIndirectParamW, which the test checks.
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) return EndDialog(dialog, IDCANCEL);
  return message == WM_INITDIALOG;
}

TEST_F(DeferredMovesTest, ADialogsBitmapStaticShowsTheBitmapItsTemplateNamesAndFreesIt) {
  // The live layout dialog has a list box and a combo box too.
  for (const char16_t* name : {u"LISTBOX", u"COMBOBOX"}) {
    // The classes have to be registered before the dialog opens, or the controls its template
    // names could not be created.
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  HMODULE module = GetModuleHandleW(nullptr);
  auto dialogTemplate = static_cast<LPCDLGTEMPLATEW>(
      LoadResource(module, FindResourceW(module, MAKEINTRESOURCE(IDD_LAYOUT_LIVE), RT_DIALOG)));
  ASSERT_NE(dialogTemplate, nullptr);

  struct Case {
    const char* name;
    bool replaced;  // the program sets a bitmap of its own first
  };
  for (const Case& c : {Case{"the template's bitmap", false}, Case{"replaced by the program's", true}}) {
    SCOPED_TRACE(c.name);
    int objects = gdi::LiveObjectCount();
    HBITMAP shown = nullptr, handedBack = nullptr, own = nullptr;
    int objectsWhileOpen = 0;
    std::vector<uint32_t> shownPixels, topRow;
    // The modal call below returns only once the dialog is closed, so what happens while it is
    // open is queued beforehand and runs inside its loop. The results go out through the locals
    // captured by reference, which outlive the call.
    platform_.screen().PushAction([&] {
      HWND dialog = user::TopModalWindow()->handle;
      if (c.replaced) {
        own = LoadBitmapW(module, MAKEINTRESOURCE(IDB_TEST_BITMAP));
        handedBack = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(
            dialog, IDC_LAYOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(own)));
      }
      shown = reinterpret_cast<HBITMAP>(
          SendDlgItemMessageW(dialog, IDC_LAYOUT_BITMAP, STM_GETIMAGE, IMAGE_BITMAP, 0));
      // The pixels are copied now because the static frees the template's bitmap when the dialog
      // closes, and the handle is of no use after that.
      if (const gdi::Object* object = gdi::LookupObject(shown)) shownPixels = object->pixels;
      objectsWhileOpen = gdi::LiveObjectCount();
      // Pushed from inside the first action, so the pixels are read after the image was set.
      // dialog is captured by value because it is a local of the outer action, which has returned
      // by then.
      platform_.screen().PushAction([&, dialog] {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, IDC_LAYOUT_BITMAP), &r);
        for (int x = 0; x < kPictureWidth; ++x) topRow.push_back(platform_.Pixel(r.left + x, r.top));
        // Ends the modal loop; without it the call below would not return.
        platform_.PushKey(VK_ESCAPE);
      });
    });
    ASSERT_EQ(DialogBoxIndirectParamW(module, dialogTemplate, nullptr, QuietDialogProc, 0), IDCANCEL);
    ASSERT_NE(shown, nullptr);
    const std::vector<uint32_t> picture = PicturePixels();
    EXPECT_EQ(shownPixels, picture);
    EXPECT_EQ(topRow, std::vector<uint32_t>(picture.begin(), picture.begin() + kPictureWidth));
    // One object is the bitmap loaded for the template. In the replaced case the program's own is
    // the second, and the one handed back still lives.
    EXPECT_EQ(objectsWhileOpen, objects + (c.replaced ? 2 : 1));
    if (c.replaced) {
      // The template's bitmap was handed back, the caller's now, and the
      // static left the program's bitmap when it went.
      EXPECT_EQ(shown, own);
      ASSERT_NE(handedBack, nullptr);
      EXPECT_NE(handedBack, own);
      // Both bitmaps outlive the dialog, so the static freed neither. Checked before the deletes
      // below, which bring the count back to the baseline.
      EXPECT_EQ(gdi::LiveObjectCount(), objects + 2);
      EXPECT_TRUE(DeleteObject(handedBack));
      EXPECT_TRUE(DeleteObject(own));
    }
    // The static deleted the bitmap it owned.
    EXPECT_EQ(gdi::LiveObjectCount(), objects);
  }
}

}  // namespace
