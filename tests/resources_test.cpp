// The program's compiled resources, read back as the program and the
// platform read them (GetModuleHandleW(NULL), FindResourceW, LoadResource,
// SizeofResource, the template walker and the resource parsers) and
// compared field by field with what the program's screens need.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "kernel/accel_resource.h"
#include "kernel/dialog_template.h"
#include "kernel/icon_resource.h"
#include "kernel/menu_resource.h"
#include "kernel/module.h"
#include "tests/support/program_resources.h"
#include "resources/resource.h"

namespace {

// The program's resources are the main module's, as in the program.
[[maybe_unused]] const bool kProgramResources = testing_support::UseProgramResources();

// Gives a view of the bytes inside the module, not a copy, so there is nothing to free. Name and
// type may be ordinals made by MAKEINTRESOURCE or plain strings. A resource that is not found
// comes back as an empty span, not as a test failure, so callers check the size or the parsed
// result.
std::span<const uint8_t> Resource(LPCWSTR name, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  const void* bytes = LockResource(LoadResource(module, found));
  if (!bytes) return {};
  return {static_cast<const uint8_t*>(bytes), SizeofResource(module, found)};
}

// An ordinal or an empty field yields the marker text, so comparing it with an expected string
// fails visibly. An empty field does not yield an empty string, which is why the control loop
// below tests for empty titles separately.
std::u16string Text(const DlgTemplateArray& a) {
  return a.form == DlgArrayForm::String ? a.text : u"<not a string>";
}

// ---- the list of resources ---------------------------------------------------

// "5" for an ordinal, "CEUX" for a (plain ASCII) name.
std::string Label(const kernel::ResourceId& id) {
  return id.isOrdinal ? std::to_string(id.ordinal) : std::string(id.name.begin(), id.name.end());
}

TEST(ProgramResources, AreExactlyTheseAndAllJapanese) {
  const kernel::Module* module = kernel::ModuleFromHandle(GetModuleHandleW(nullptr));
  ASSERT_NE(module, nullptr);
  std::vector<std::string> found;
  for (const kernel::ResourceEntry& e : module->resources) {
    found.push_back(Label(e.type) + "/" + Label(e.name));
    SCOPED_TRACE(found.back());
    // 1041 is 0x0411, the language identifier of Japanese (Japan).
    EXPECT_EQ(e.languageId, 1041);
  }
  // The order is that of strings, not numbers: "14/101" comes before "3/1", and "CEUX" follows the
  // digits. A new entry in the expected list has to stand at its sorted place. Duplicates are
  // kept, so a second language version of a resource would show up as an extra entry.
  std::sort(found.begin(), found.end());
  // Each entry is type/name. Strings are stored in blocks of 16 numbered from 1, so block n holds
  // ids (n - 1) * 16 to n * 16 - 1; a string with id 16 would add "6/2" here.
  const std::vector<std::string> expected = {
      "14/101",  // the icon group
      "3/1",     // its one image
      "4/102",
      "4/130",  // menus
      "5/105",
      "5/106",
      "5/129",
      "5/131",              // dialog templates
      "6/1",                // strings 0 to 15
      "9/2",                // accelerators
      "CEUX/HI_RES_AWARE",  // the high-resolution flag
  };
  EXPECT_EQ(found, expected);
}

TEST(ProgramResources, StringsAndTheHighResolutionFlag) {
  WCHAR buffer[100];
  // LoadStringW returns the length without the terminating null, hence 6 for "Tarnel", while the
  // 100 passed in counts the room for that null. The comparison below relies on the terminator.
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), IDS_APP_TITLE, buffer, 100), 6);
  EXPECT_EQ(std::u16string(buffer), u"Tarnel");
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), IDS_WINDOW_CLASS, buffer, 100), 6);
  EXPECT_EQ(std::u16string(buffer), u"QUENDA");

  // Both the type and the name are strings here, unlike the ordinals used elsewhere. Comparing
  // whole vectors fixes the length at two bytes as well as the value, a little-endian 16-bit 1.
  std::span<const uint8_t> flag = Resource(u"HI_RES_AWARE", u"CEUX");
  EXPECT_EQ(std::vector<uint8_t>(flag.begin(), flag.end()), (std::vector<uint8_t>{1, 0}));
}

// ---- menus and accelerators --------------------------------------------------

struct MenuRow {
  std::u16string text;  // empty for a separator
  // 0 for separators and for popups, which send no command.
  uint16_t id;
  // A row with children is expected to be a popup, and one without is expected not to be, so this
  // table cannot describe an empty popup.
  std::vector<MenuRow> children;
};

// Walks the parsed items and the expected rows side by side, one call per menu level. The size
// check comes first because the loop indexes both lists. When it fails it leaves only this level,
// and the calling level goes on with its next item.
void ExpectMenu(const std::vector<kernel::MenuResourceItem>& items, const std::vector<MenuRow>& rows) {
  ASSERT_EQ(items.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const kernel::MenuResourceItem& item = items[i];
    const MenuRow& row = rows[i];
    EXPECT_EQ(item.IsSeparator(), row.text.empty());
    EXPECT_EQ(item.IsPopup(), !row.children.empty());
    EXPECT_EQ(item.text, row.text);
    EXPECT_EQ(item.id, row.id);
    // Enabled, unchecked, not greyed: nothing but the popup flag.
    EXPECT_EQ(item.flags & ~kernel::kMenuPopup, 0);
    // Called for plain items and separators too: two empty lists match and end the recursion. The
    // traces nest, so a failure names the item at each level.
    ExpectMenu(item.children, row.children);
  }
}

TEST(ProgramResources, MainMenu) {
  std::optional<std::vector<kernel::MenuResourceItem>> menu =
      kernel::ParseMenuResource(Resource(MAKEINTRESOURCE(102), RT_MENU));
  ASSERT_TRUE(menu);
  // Order matters, since items are matched by position. The ids are plain numbers, so a renumbered
  // command fails here.
  ExpectMenu(*menu, {
                        {u"ファイル",
                         0,
                         {
                             {u"新規作成", 32783, {}},
                             {u"名前をつけて保存", 32780, {}},
                             {u"", 0, {}},
                             {u"終了", 32781, {}},
                         }},
                        {u"ツール",
                         0,
                         {
                             {u"バージョン情報", 40002, {}},
                             {u"", 0, {}},
                             {u"OUT/IN", 32775, {}},
                             {u"名前入力", 32777, {}},
                         }},
                    });
}

TEST(ProgramResources, DialogSoftKeyMenu) {
  std::optional<std::vector<kernel::MenuResourceItem>> menu =
      kernel::ParseMenuResource(Resource(MAKEINTRESOURCE(130), RT_MENU));
  ASSERT_TRUE(menu);
  // Both items sit at the top level without a popup, and their ids are those of IDOK and IDCANCEL.
  ExpectMenu(*menu, {{u"OK", 1, {}}, {u"キャンセル", 2, {}}});
}

TEST(ProgramResources, Accelerators) {
  std::optional<std::vector<kernel::AcceleratorEntry>> table =
      kernel::ParseAcceleratorResource(Resource(MAKEINTRESOURCE(2), RT_ACCELERATOR));
  ASSERT_TRUE(table);
  // FVIRTKEY makes 0x41 and 0x51 virtual-key codes rather than characters. Flags are compared
  // whole, so the parser must not pass on the 0x80 bit with which the raw table marks its last
  // entry. Command 40002 is also the version item of the main menu.
  const std::vector<kernel::AcceleratorEntry> expected = {
      {FVIRTKEY | FNOINVERT | FCONTROL, 0x41, 40002},  // Ctrl+A: About
      {FVIRTKEY | FNOINVERT | FCONTROL, 0x51, 40000},  // Ctrl+Q
  };
  EXPECT_EQ(*table, expected);
}

// ---- the icon ------------------------------------------------------------------

// The picture the icon was drawn from, as 0xAARRGGBB pixels, top row first.
std::vector<uint32_t> PictureFromText(const std::string& path) {
  // A file that cannot be opened gives no lines and so an empty picture, which the caller's size
  // check reports.
  std::ifstream in(path);
  std::map<char, uint32_t> colours;
  std::vector<uint32_t> pixels;
  std::string line;
  bool inPixels = false;
  while (std::getline(in, line)) {
    // Lines before "pixels" are taken as palette entries, so the "palette" heading itself can be
    // skipped. Comments are skipped among the pixel rows as well, so no row may begin with '#'.
    if (line.empty() || line[0] == '#' || line == "palette") continue;
    if (line == "pixels") {
      inPixels = true;
    } else if (!inPixels) {
      std::istringstream fields(line);
      char letter = 0;
      std::string colour;
      fields >> letter >> colour;
      // The | binds tighter than the ?:, so only real colours get full alpha: "FF0000" becomes
      // 0xFFFF0000, while "transparent" stays 0. Text that does not start as a hexadecimal number
      // makes stoul throw.
      colours[letter] = colour == "transparent" ? 0u : 0xFF000000u | std::stoul(colour, nullptr, 16);
    } else {
      // at() throws for a letter missing from the palette, where operator[] would quietly add it
      // as a transparent pixel.
      for (char c : line) pixels.push_back(colours.at(c));
    }
  }
  return pixels;
}

TEST(ProgramResources, IconIsOne32By32SixteenColourImageOfThePicture) {
  std::optional<std::vector<kernel::GroupIconEntry>> group =
      kernel::ParseGroupIcon(Resource(MAKEINTRESOURCE(101), RT_GROUP_ICON));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 1u);
  const kernel::GroupIconEntry& entry = (*group)[0];
  EXPECT_EQ(entry.Width(), 32);
  EXPECT_EQ(entry.Height(), 32);
  EXPECT_EQ(entry.colorCount, 16);
  EXPECT_EQ(entry.bitCount, 4);

  // The group entry holds only a description; its id is the ordinal of the RT_ICON resource with
  // the pixels. The size recorded in the group must match that resource's real size.
  std::span<const uint8_t> image = Resource(MAKEINTRESOURCE(entry.id), RT_ICON);
  EXPECT_EQ(image.size(), entry.bytesInRes);
  std::optional<kernel::IconImage> decoded = kernel::DecodeIconImage(image);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 32);
  ASSERT_EQ(decoded->height, 32);

  const char* source = std::getenv("TARNEL_SOURCE_DIR");
  // Must come before the path is built, because constructing a std::string from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr);
  std::vector<uint32_t> picture = PictureFromText(std::string(source) + "/resources/app_icon.txt");
  ASSERT_EQ(picture.size(), 32u * 32u);
  for (size_t i = 0; i < picture.size(); ++i) {
    // The index turns into column and row: pixel 70 is reported as 6, 2.
    SCOPED_TRACE("pixel " + std::to_string(i % 32) + ", " + std::to_string(i / 32));
    // Icon bitmaps are stored bottom row first, so this also checks that the decoder puts the top
    // row first. Transparent pixels must decode to exactly 0, colour bits included.
    EXPECT_EQ(decoded->argb[i], picture[i]);
  }

  // Takes the other route, from module and icon id at a requested size, and must arrive at the
  // same pixels as decoding the image by hand.
  std::optional<kernel::IconImage> loaded =
      kernel::LoadIconImage(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDI_APP_ICON), 32, 32);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->argb, decoded->argb);
}

// ---- dialog templates ----------------------------------------------------------

constexpr WORD kButton = 0x80;
constexpr WORD kEdit = 0x81;
constexpr WORD kStatic = 0x82;

// A type of its own for a title that names an icon resource instead of holding text; the variant's
// active alternative then selects the check.
struct IconOrdinal {
  WORD id;
};

struct ControlRow {
  WORD id;
  // Ordinal of a predefined window class, which a template can store in place of a class name.
  WORD windowClass;
  std::variant<std::u16string, IconOrdinal> title;
  // In dialog units, as the template stores them, not in pixels.
  SHORT x, y, cx, cy;
  DWORD style;
};

struct DialogRow {
  WORD name;
  DWORD exStyle;
  SHORT cx, cy;
  std::u16string caption;
  std::vector<ControlRow> controls;
};

constexpr DWORD kKey = 0x50014000;       // WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY
// Lacks the BS_NOTIFY bit, 0x4000. Only the key "2" of dialog 129 uses it.
constexpr DWORD kPlainKey = 0x50010000;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP
// kScore: WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT
constexpr DWORD kScore = 0x50812082;
constexpr DWORD kLabel = 0x50020000;    // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
// kScore without ES_NUMBER (0x2000) and ES_RIGHT (0x0002), so names may hold letters and start at
// the left.
constexpr DWORD kName = 0x50810080;     // WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD kIcon = 0x50000803;     // WS_CHILD | WS_VISIBLE | SS_REALSIZEIMAGE | SS_ICON
// The low 16 bits of a style depend on the window class: 0x0080 is SS_NOPREFIX for this static but
// ES_AUTOHSCROLL for the edit controls above.
constexpr DWORD kVersion = 0x50020080;  // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX | SS_LEFT

const std::u16string kLine2 = u"ゴルフスコアカード";
const std::u16string kLine3 = u"18ホール・4人まで";

// Controls are listed in template order, because the test matches them by index and that order
// also sets the tab order. Ids are unique only within a dialog: 1011 is an edit control in both
// 129 and 131. In 129 the ids follow the keys' positions, not their digits: "1" is 1000, "0" is
// 1009. Dialogs 105 and 106 hold the same four controls, arranged for widths of 156 and 210.
const DialogRow kDialogs[] = {
    {129,
     0x80000000,
     142,
     141,
     u"Dialog",
     {
         {1000, kButton, u"1", 15, 21, 35, 18, kKey},
         {1001, kButton, u"2", 53, 21, 35, 18, kPlainKey},
         {1002, kButton, u"3", 90, 21, 35, 18, kKey},
         {1003, kButton, u"4", 15, 45, 35, 18, kKey},
         {1004, kButton, u"5", 53, 45, 35, 18, kKey},
         {1005, kButton, u"6", 90, 45, 35, 18, kKey},
         {1006, kButton, u"7", 15, 69, 35, 18, kKey},
         {1007, kButton, u"8", 53, 69, 35, 18, kKey},
         {1008, kButton, u"9", 90, 69, 35, 18, kKey},
         {1009, kButton, u"0", 15, 93, 35, 18, kKey},
         {1010, kButton, u"C", 53, 93, 35, 18, kKey},
         {1011, kEdit, u"", 91, 99, 34, 12, kScore},
         {0xFFFF, kStatic, u"スコアを入力", 7, 7, 35, 8, kLabel},
     }},
    {131,
     0,
     143,
     105,
     u"Dialog",
     {
         {0xFFFF, kStatic, u"名前\uFF11", 7, 29, 22, 8, kLabel},
         {0xFFFF, kStatic, u"名前\uFF12", 7, 44, 22, 8, kLabel},
         {0xFFFF, kStatic, u"名前\uFF13", 7, 59, 22, 8, kLabel},
         {0xFFFF, kStatic, u"名前\uFF14", 7, 74, 22, 8, kLabel},
         {0xFFFF, kStatic, u"プレイヤー名を入力", 7, 7, 62, 8, kLabel},
         {1011, kEdit, u"", 42, 27, 86, 12, kName},
         {1012, kEdit, u"", 42, 42, 86, 12, kName},
         {1013, kEdit, u"", 42, 57, 86, 12, kName},
         {1014, kEdit, u"", 42, 72, 86, 12, kName},
     }},
    {105,
     0x80000000,
     156,
     129,
     u"バージョン情報 Quenda",
     {
         {201, kStatic, IconOrdinal{101}, 12, 12, 20, 20, kIcon},
         {202, kStatic, u"Tarnel Version 0.7", 12, 36, 70, 8, kVersion},
         {203, kStatic, kLine2, 12, 48, 80, 8, kLabel},
         {204, kStatic, kLine3, 12, 60, 67, 8, kLabel},
     }},
    {106,
     0x80000000,
     210,
     129,
     u"バージョン情報 Quenda",
     {
         {201, kStatic, IconOrdinal{101}, 12, 12, 20, 20, kIcon},
         {202, kStatic, u"Tarnel Version 0.7", 48, 12, 66, 8, kVersion},
         {203, kStatic, kLine2, 48, 24, 78, 8, kLabel},
         {204, kStatic, kLine3, 48, 37, 78, 8, kLabel},
     }},
};

TEST(ProgramResources, DialogTemplatesHoldEveryFieldOfTheirTables) {
  for (const DialogRow& d : kDialogs) {
    SCOPED_TRACE("dialog " + std::to_string(d.name));
    std::span<const uint8_t> bytes = Resource(MAKEINTRESOURCE(d.name), RT_DIALOG);
    ASSERT_FALSE(bytes.empty());
    // The dialog manager gets only the pointer and finds the end this way.
    std::optional<std::span<const uint8_t>> found = kernel::FindResourceByAddress(bytes.data());
    ASSERT_TRUE(found);
    // The size found from the address alone must agree with what SizeofResource reported.
    EXPECT_EQ(found->size(), bytes.size());

    std::optional<DlgTemplate> t = WalkDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    const DlgTemplateHeader& h = t->header;
    EXPECT_EQ(h.style, 0x80C00040u);  // WS_POPUP | WS_CAPTION | DS_SETFONT
    EXPECT_EQ(h.exStyle, d.exStyle);
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.y, 0);
    EXPECT_EQ(h.cx, d.cx);
    EXPECT_EQ(h.cy, d.cy);
    EXPECT_EQ(h.menu.form, DlgArrayForm::Empty);
    EXPECT_EQ(h.windowClass.form, DlgArrayForm::Empty);
    EXPECT_EQ(Text(h.title), d.caption);
    // DS_SETFONT, the 0x40 in the style, is what makes a point size and a typeface follow the
    // title in the header.
    EXPECT_TRUE(h.hasFont);
    EXPECT_EQ(h.pointSize, 9);
    EXPECT_EQ(Text(h.typeface), u"MS UI Gothic");
    EXPECT_EQ(size_t{h.itemCount}, d.controls.size());
    // The header's count and the number of items actually walked are checked apart. This one stops
    // the test on a mismatch, since back() and the loop below index the items.
    ASSERT_EQ(t->items.size(), d.controls.size());
    // Nothing follows the last item.
    EXPECT_EQ(t->items.back().end, bytes.size());

    for (size_t i = 0; i < d.controls.size(); ++i) {
      const ControlRow& c = d.controls[i];
      const DlgTemplateItem& item = t->items[i];
      SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(c.id) + ")");
      EXPECT_EQ(item.id, c.id);
      EXPECT_EQ(item.windowClass.form, DlgArrayForm::Ordinal);
      EXPECT_EQ(item.windowClass.ordinal, c.windowClass);
      // A title takes one of three forms: an ordinal for the icon, nothing at all, or text. The
      // empty case checks the form directly because Text() would return its marker for it.
      if (const IconOrdinal* icon = std::get_if<IconOrdinal>(&c.title)) {
        EXPECT_EQ(item.title.form, DlgArrayForm::Ordinal);
        EXPECT_EQ(item.title.ordinal, icon->id);
      } else if (std::get<std::u16string>(c.title).empty()) {
        EXPECT_EQ(item.title.form, DlgArrayForm::Empty);
      } else {
        EXPECT_EQ(Text(item.title), std::get<std::u16string>(c.title));
      }
      EXPECT_EQ(item.x, c.x);
      EXPECT_EQ(item.y, c.y);
      EXPECT_EQ(item.cx, c.cx);
      EXPECT_EQ(item.cy, c.cy);
      EXPECT_EQ(item.style, c.style);
      // The same for every control, so the tables have no column for extended styles or creation
      // data.
      EXPECT_EQ(item.exStyle, 0u);
      EXPECT_TRUE(item.creationData.empty());
    }
  }
}

}  // namespace
