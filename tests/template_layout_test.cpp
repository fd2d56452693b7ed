// ApplyDialogTemplateLayout on the headless screen: the live dialog
// IDD_LAYOUT_LIVE of the test resources laid out after other templates,
// in one table. Each case opens the live dialog, types into its edit, runs
// the relayout and looks at the dialog's window tree (places in pixels:
// dialog units x * 6 / 4 and y * 12 / 8 from the work area's corner at
// (0, 26)), the image and selection messages the controls got, the images
// they show, the bitmap's pixels, the batches begun and the last error.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/template_layout.h"
#include "gdi/objects.h"
#include "kernel/module.h"
#include "tests/byte_builder.h"
#include "tests/resources/test_resource.h"
#include "tests/support/headless_platform.h"
#include "tests/support/test_picture.h"
#include "user/controls.h"
#include "user/deferred_moves.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

using testing_bytes::ByteBuilder;
using user::DeferredMoveStep;

LRESULT g_listSelection = -1;         // what the list box answers LB_GETCURSEL with
LRESULT g_comboSelection = -1;        // what the combo box answers CB_GETCURSEL with
std::vector<std::string> g_messages;  // image and selection messages the controls got, as text

void Record(HWND control, UINT message, WPARAM wParam) {
  const char* who = "?";
  switch (static_cast<int>(user::FromHandle(control)->id)) {
    case IDC_LAYOUT_ICON: who = "icon"; break;
    case IDC_LAYOUT_BITMAP: who = "bitmap"; break;
    case IDC_LAYOUT_LIST: who = "list"; break;
    case IDC_LAYOUT_COMBO: who = "combo"; break;
    default: break;
  }
  const char* what = nullptr;
  switch (message) {
    case STM_GETIMAGE: what = "STM_GETIMAGE"; break;
    case STM_SETIMAGE: what = "STM_SETIMAGE"; break;
    case LB_GETCURSEL: what = "LB_GETCURSEL"; break;
    case LB_SETCURSEL: what = "LB_SETCURSEL"; break;
    case CB_GETCURSEL: what = "CB_GETCURSEL"; break;
    case CB_SETCURSEL: what = "CB_SETCURSEL"; break;
    default: return;
  }
  g_messages.push_back(std::string(who) + " " + what + " " + std::to_string(wParam));
}

// The icon and bitmap statics are the platform's, heard on the way in.
LRESULT CALLBACK RecordingStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Record(window, message, wParam);
  return user::StaticProc(window, message, wParam, lParam);
}

// The list and combo boxes are the test's own classes.
LRESULT CALLBACK SelectionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Record(window, message, wParam);
  switch (message) {
    case LB_GETCURSEL: return g_listSelection;
    case CB_GETCURSEL: return g_comboSelection;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Escape ends the dialog.
INT_PTR CALLBACK LiveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) return EndDialog(dialog, IDCANCEL);
  return message == WM_INITDIALOG;
}

// The lines of the window tree from the dialog's to its last child's.
std::string DialogTree() {
  std::string tree = testing_support::DumpWindowTree();
  size_t start = tree.find("#32770");
  if (start == std::string::npos) return "";
  size_t end = start;
  do {
    end = tree.find('\n', end);
    if (end == std::string::npos) return tree.substr(start);
    ++end;
  } while (end < tree.size() && tree[end] == ' ');
  return tree.substr(start, end - start);
}

// A template in the standard layout written by hand: a label whose item
// carries creation data, then the button; `cut` bytes short of its end.
std::vector<uint8_t> HandTemplate(size_t cut) {
  ByteBuilder b;
  b.Dword(WS_POPUP).Dword(0).Word(2).Word(0).Word(0).Word(160).Word(160);
  b.Word(0).Word(0).String(u"Hand");  // no menu, the dialog class, the title
  b.AlignTo4();
  b.Dword(WS_CHILD | WS_VISIBLE | SS_LEFT).Dword(0);
  b.Word(60).Word(112).Word(50).Word(8).Word(IDC_LAYOUT_LABEL);  // x, y, cx, cy, id
  b.Ordinal(0x82).String(u"Hand");
  // Eight bytes of creation data, the size word included: the item ends on
  // a multiple of 4, where the next begins at once.
  b.Word(8).Dword(0x12345678).Word(0x9ABC);
  b.AlignTo4();
  b.Dword(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON).Dword(0);
  b.Word(10).Word(110).Word(40).Word(14).Word(IDC_LAYOUT_BUTTON);
  b.Ordinal(0x80).String(u"Go").Word(0);
  std::vector<uint8_t> bytes = b.bytes();
  bytes.resize(bytes.size() - cut);
  return bytes;
}

constexpr int kHandWhole = 1;  // the hand-written template, whole
constexpr int kHandCut = 2;    // the same without its last byte

HINSTANCE HandModule() {
  std::vector<testing_bytes::ResEntryFields> entries(2);
  entries[0].type = entries[1].type = uint16_t{5};  // RT_DIALOG
  entries[0].name = uint16_t{kHandWhole};
  entries[0].data = HandTemplate(0);
  entries[1].name = uint16_t{kHandCut};
  entries[1].data = HandTemplate(1);
  return kernel::RegisterModule(testing_bytes::ResFile(entries));
}

// The live dialog as made.
const char* const kLive =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (6,32)-(66,53) style=50010000 \"OK\" focus\n"
    "  STATIC id=311 (6,59)-(96,71) style=50020000 \"Label\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (150,32)-(183,65) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (6,170)-(66,182) style=50020000 \"Static\"\n";
// After IDD_LAYOUT_MOVED: every control at its new place, the button and
// the labels with their new texts, the edit's text as typed.
const char* const kMoved =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (15,191)-(75,212) style=50010000 \"Go\" focus\n"
    "  STATIC id=311 (90,194)-(165,206) style=50020000 \"\"\n"
    "  EDIT id=312 (15,221)-(120,239) style=50810080 \"typed\"\n"
    "  STATIC id=313 (180,191)-(213,224) style=50000003 \"\"\n"
    "  STATIC id=314 (180,230)-(210,260) style=5002000E \"\"\n"
    "  LISTBOX id=315 (90,212)-(165,257) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (15,245)-(90,275) style=50000003 \"\"\n"
    "  STATIC id=65535 (126,248)-(171,260) style=50020000 \"Note\"\n";
// IDD_LAYOUT_MOVED's texts without its places: the batch failed.
const char* const kRefreshedInPlace =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (6,32)-(66,53) style=50010000 \"Go\" focus\n"
    "  STATIC id=311 (6,59)-(96,71) style=50020000 \"\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (150,32)-(183,65) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (6,170)-(66,182) style=50020000 \"Note\"\n";
// After IDD_LAYOUT_MISSING: the two items after the missing one moved.
const char* const kAfterMissing =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (15,191)-(75,212) style=50010000 \"Go\" focus\n"
    "  STATIC id=311 (90,194)-(165,206) style=50020000 \"\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (150,32)-(183,65) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (6,170)-(66,182) style=50020000 \"Static\"\n";
// After IDD_LAYOUT_STATICS: the one label of no id went to the first
// place, then to the second; the button moved.
const char* const kAfterStatics =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (15,191)-(75,212) style=50010000 \"Go\" focus\n"
    "  STATIC id=311 (6,59)-(96,71) style=50020000 \"Label\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (150,32)-(183,65) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (126,248)-(171,260) style=50020000 \"Two\"\n";
// After IDD_LAYOUT_BITMAP_ON_ICON: the icon moved.
const char* const kIconMoved =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (6,32)-(66,53) style=50010000 \"OK\" focus\n"
    "  STATIC id=311 (6,59)-(96,71) style=50020000 \"Label\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (180,191)-(213,224) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (6,170)-(66,182) style=50020000 \"Static\"\n";
// After the hand-written template: the label and the button.
const char* const kAfterHand =
    "#32770 id=0 (0,26)-(240,266) style=90C00040 \"Live\"\n"
    "  BUTTON id=310 (15,191)-(75,212) style=50010000 \"Go\" focus\n"
    "  STATIC id=311 (90,194)-(165,206) style=50020000 \"Hand\"\n"
    "  EDIT id=312 (6,77)-(126,95) style=50810080 \"typed\"\n"
    "  STATIC id=313 (150,32)-(183,65) style=50000003 \"\"\n"
    "  STATIC id=314 (150,71)-(180,101) style=5002000E \"\"\n"
    "  LISTBOX id=315 (6,101)-(96,161) style=50800001 \"\"\n"
    "  COMBOBOX id=316 (105,101)-(195,161) style=50000003 \"\"\n"
    "  STATIC id=65535 (6,170)-(66,182) style=50020000 \"Static\"\n";

constexpr DWORD kUntouched = 0xBEEF;  // the last error before the relayout

class TemplateLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    for (const char16_t* name : {u"LISTBOX", u"COMBOBOX"}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = SelectionProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClassW(&wc), 0);
    }
  }

  void TearDown() override { user::FailNextDeferredMove(DeferredMoveStep::None); }

  testing_support::HeadlessPlatform platform_;
};

TEST_F(TemplateLayoutTest, LaysTheLiveDialogOutAfterATemplate) {
  enum class From { TestResources, HandWritten };
  struct Case {
    const char* name;
    From module;
    int templateId;
    DeferredMoveStep failing;  // the batch step made to fail
    LRESULT listSelection;
    LRESULT comboSelection;
    bool iconShowsOther;  // the icon static shows a handle that is no icon first
    int result;
    const char* tree;
    std::vector<std::string> messages;
    bool bitmapReplaced;
    DWORD lastError;
    size_t batchesBegun;
  };
  const std::vector<std::string> kNone;
  const std::vector<std::string> kAllComboAt3 = {
      "icon STM_GETIMAGE 1",   "icon STM_SETIMAGE 1", "bitmap STM_GETIMAGE 0", "bitmap STM_SETIMAGE 0",
      "bitmap STM_GETIMAGE 0", "list LB_GETCURSEL 0", "combo CB_GETCURSEL 0",  "combo CB_SETCURSEL 3"};
  const std::vector<std::string> kAllListAt3 = {
      "icon STM_GETIMAGE 1",   "icon STM_SETIMAGE 1", "bitmap STM_GETIMAGE 0", "bitmap STM_SETIMAGE 0",
      "bitmap STM_GETIMAGE 0", "list LB_GETCURSEL 0", "list LB_SETCURSEL 3",   "combo CB_GETCURSEL 0"};
  const std::vector<std::string> kBitmapOffered = {"icon STM_GETIMAGE 0", "icon STM_SETIMAGE 0",
                                                   "icon STM_GETIMAGE 0"};
  const DeferredMoveStep kNoFailure = DeferredMoveStep::None;
  const From kTest = From::TestResources;
  const Case cases[] = {
      {"moved; the combo box selected again", kTest, IDD_LAYOUT_MOVED, kNoFailure, -1, 3, false, 1, kMoved,
       kAllComboAt3, true, kUntouched, 1},
      {"moved; the list box selected again", kTest, IDD_LAYOUT_MOVED, kNoFailure, 3, -1, false, 1, kMoved,
       kAllListAt3, true, kUntouched, 1},
      {"the icon replaces another image, which is destroyed", kTest, IDD_LAYOUT_MOVED, kNoFailure, -1, 3,
       true, 1, kMoved, kAllComboAt3, true, ERROR_INVALID_HANDLE, 1},
      {"no such template", kTest, 999, kNoFailure, 3, 3, false, 0, kLive, kNone, false,
       ERROR_RESOURCE_NAME_NOT_FOUND, 0},
      {"a control the dialog lacks; the later ones still move", kTest, IDD_LAYOUT_MISSING, kNoFailure, -1, -1,
       false, 0, kAfterMissing, kNone, false, ERROR_INVALID_WINDOW_HANDLE, 1},
      {"two placed items of no id of their own; all moves applied", kTest, IDD_LAYOUT_STATICS, kNoFailure, -1,
       -1, false, 0, kAfterStatics, kNone, false, kUntouched, 1},
      {"the batch cannot begin: nothing moves or is refreshed", kTest, IDD_LAYOUT_MOVED,
       DeferredMoveStep::Begin, -1, 3, false, 0, kLive, kNone, false, ERROR_NOT_ENOUGH_MEMORY, 0},
      {"an addition fails: the batch is gone, the items still refreshed", kTest, IDD_LAYOUT_MOVED,
       DeferredMoveStep::Defer, -1, 3, false, 0, kRefreshedInPlace, kAllComboAt3, true,
       ERROR_NOT_ENOUGH_MEMORY, 1},
      {"the batch cannot end: nothing moves, the items refreshed", kTest, IDD_LAYOUT_MOVED,
       DeferredMoveStep::End, -1, 3, false, 0, kRefreshedInPlace, kAllComboAt3, true, ERROR_NOT_ENOUGH_MEMORY,
       1},
      {"no items: an empty batch begun and ended", kTest, IDD_LAYOUT_EMPTY, kNoFailure, -1, -1, false, 1,
       kLive, kNone, false, kUntouched, 1},
      {"no items, and the batch cannot begin", kTest, IDD_LAYOUT_EMPTY, DeferredMoveStep::Begin, -1, -1,
       false, 0, kLive, kNone, false, ERROR_NOT_ENOUGH_MEMORY, 0},
      {"no items, and the batch cannot end", kTest, IDD_LAYOUT_EMPTY, DeferredMoveStep::End, -1, -1, false, 0,
       kLive, kNone, false, ERROR_NOT_ENOUGH_MEMORY, 1},
      {"the extended layout: nothing moves", kTest, IDD_LAYOUT_EXTENDED, kNoFailure, -1, 3, false, 0, kLive,
       kNone, false, kUntouched, 0},
      {"a bitmap for the icon's control, which does not take it: it is deleted", kTest,
       IDD_LAYOUT_BITMAP_ON_ICON, kNoFailure, -1, -1, false, 1, kIconMoved, kBitmapOffered, false, kUntouched,
       1},
      {"an item with creation data", From::HandWritten, kHandWhole, kNoFailure, -1, -1, false, 1, kAfterHand,
       kNone, false, kUntouched, 1},
      {"a template cut short in its last item: nothing moves", From::HandWritten, kHandCut, kNoFailure, -1,
       -1, false, 0, kLive, kNone, false, kUntouched, 0},
  };

  HINSTANCE testModule = GetModuleHandleW(nullptr);
  HINSTANCE handModule = HandModule();
  ASSERT_NE(handModule, nullptr);
  HMODULE resources = GetModuleHandleW(nullptr);
  auto live = static_cast<LPCDLGTEMPLATEW>(
      LoadResource(resources, FindResourceW(resources, MAKEINTRESOURCE(IDD_LAYOUT_LIVE), RT_DIALOG)));
  ASSERT_NE(live, nullptr);
  HICON templateIcon = LoadIconW(testModule, MAKEINTRESOURCE(IDI_TEST_ICON));
  ASSERT_NE(templateIcon, nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_listSelection = c.listSelection;
    g_comboSelection = c.comboSelection;
    int result = -1;
    DWORD lastError = 0;
    std::string tree;
    std::vector<std::string> messages;
    user::DeferredBatchCounts before{}, after{};
    HBITMAP firstBitmap = nullptr, shownBitmap = nullptr;
    bool firstBitmapLive = false, shownBitmapLive = false;
    int objectsBefore = 0, objectsAfter = 0;
    HICON shownIcon = nullptr;
    std::vector<uint32_t> picture, drawn;

    platform_.screen().PushAction([&] {
      HWND dialog = user::TopModalWindow()->handle;
      SetDlgItemTextW(dialog, IDC_LAYOUT_EDIT, u"typed");
      HWND icon = GetDlgItem(dialog, IDC_LAYOUT_ICON);
      HWND bitmap = GetDlgItem(dialog, IDC_LAYOUT_BITMAP);
      if (c.iconShowsOther) SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, 0x4444);
      user::FromHandle(icon)->proc = RecordingStaticProc;
      user::FromHandle(bitmap)->proc = RecordingStaticProc;
      firstBitmap = reinterpret_cast<HBITMAP>(SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0));
      g_messages.clear();
      objectsBefore = gdi::LiveObjectCount();
      before = user::CountDeferredBatches();
      user::FailNextDeferredMove(c.failing);

      SetLastError(kUntouched);
      result = ApplyDialogTemplateLayout(c.module == From::TestResources ? testModule : handModule, dialog,
                                         MAKEINTRESOURCE(c.templateId));
      lastError = GetLastError();

      user::FailNextDeferredMove(DeferredMoveStep::None);
      after = user::CountDeferredBatches();
      messages = g_messages;
      objectsAfter = gdi::LiveObjectCount();
      firstBitmapLive = gdi::LookupObject(firstBitmap) != nullptr;
      shownBitmap = reinterpret_cast<HBITMAP>(SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (const gdi::Object* shown = gdi::LookupObject(shownBitmap)) {
        shownBitmapLive = true;
        picture = shown->pixels;
      }
      shownIcon = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0));
      tree = DialogTree();
      // Once painted, the bitmap's pixels where its static stands now.
      platform_.screen().PushAction([&, bitmap] {
        RECT r{};
        GetWindowRect(bitmap, &r);
        for (int y = 0; y < testing_support::kPictureHeight; ++y)
          for (int x = 0; x < testing_support::kPictureWidth; ++x)
            drawn.push_back(platform_.Pixel(r.left + x, r.top + y));
        platform_.PushKey(VK_ESCAPE);
      });
    });
    ASSERT_EQ(DialogBoxIndirectParamW(testModule, live, nullptr, LiveDialogProc, 0), IDCANCEL);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tree, c.tree);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(lastError, c.lastError);
    EXPECT_EQ(after.begun - before.begun, c.batchesBegun);
    EXPECT_EQ(after.open, before.open);  // no batch left behind
    EXPECT_EQ(shownIcon, templateIcon);
    // A bitmap refreshed is a new one, the one before deleted: the count of
    // objects stays where it was.
    EXPECT_EQ(objectsAfter, objectsBefore);
    EXPECT_NE(firstBitmap, nullptr);
    EXPECT_EQ(shownBitmap != firstBitmap, c.bitmapReplaced);
    EXPECT_EQ(firstBitmapLive, !c.bitmapReplaced);
    EXPECT_TRUE(shownBitmapLive);
    // The test script's bitmap 110 is tests/resources/test_bitmap.txt's picture.
    const std::vector<uint32_t> expected = testing_support::PicturePixels();
    EXPECT_EQ(picture, expected);
    EXPECT_EQ(drawn, expected);
  }
}

}  // namespace
