// The parsers of the binary resource forms that become handles: menus,
// accelerator tables, icon groups and icon images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "kernel/accel_resource.h"
#include "kernel/icon_resource.h"
#include "kernel/menu_resource.h"
#include "kernel/module.h"
#include "tests/byte_builder.h"

namespace {

using testing_bytes::ByteBuilder;
using testing_bytes::ResFile;

// Every cut of `whole` short of its end is refused, but for the sizes in
// `accepted`.
template <typename Parse>
void ExpectEveryCutRefused(const std::vector<uint8_t>& whole, Parse parse,
                           std::vector<size_t> accepted = {}) {
  // Stops before the full size, so a caller that wants the whole form parsed has to do that
  // itself.
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);  // exactly sized: a read past it is caught
    bool isAccepted = std::find(accepted.begin(), accepted.end(), size) != accepted.end();
    // Checks both ways: a size listed in `accepted` that the parser refuses is a failure as well.
    EXPECT_EQ(parse(cut).has_value(), isAccepted);
  }
}

// ---- menus -------------------------------------------------------------------

// The main menu's shape: two popups; the second holds a nested popup.
std::vector<uint8_t> SampleMenu() {
  ByteBuilder b;
  // The header: the version, then the number of extra header bytes to skip before the first item,
  // here none.
  b.Word(0).Word(0);
  // A popup is its flags and text, with no id, and its children follow at once. An item has an id
  // between the two. Reading an id for a popup, or none for an item, would shift everything after
  // it.
  b.Word(kernel::kMenuPopup).String(u"ファイル");
  b.Word(0).Word(32783).String(u"新規作成");
  b.Word(0).Word(0).String(u"");  // separator as the resource compiler writes it
  // The end flag marks the last item of a level. This one closes the first popup, so the next item
  // belongs to the top level again.
  b.Word(kernel::kMenuEnd | kernel::kMenuGrayed).Word(32781).String(u"終了");
  b.Word(kernel::kMenuPopup | kernel::kMenuEnd).String(u"ツール");
  b.Word(kernel::kMenuSeparator).Word(0).String(u"");  // separator by its flag
  b.Word(kernel::kMenuPopup | kernel::kMenuEnd).String(u"More");
  // Ends three levels at once: it is the last item of "More", which is the last of the second
  // popup, which is the last of the top level. Nothing may need to follow it.
  b.Word(kernel::kMenuEnd | kernel::kMenuChecked).Word(7).String(u"Deep");
  return b.bytes();
}

TEST(ParseMenuResource, ReadsPopupsItemsAndSeparatorsIntoATree) {
  std::optional<std::vector<kernel::MenuResourceItem>> menu = kernel::ParseMenuResource(SampleMenu());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 2u);

  const kernel::MenuResourceItem& file = (*menu)[0];
  EXPECT_TRUE(file.IsPopup());
  EXPECT_EQ(file.text, u"ファイル");
  ASSERT_EQ(file.children.size(), 3u);
  EXPECT_EQ(file.children[0].id, 32783);
  EXPECT_EQ(file.children[0].text, u"新規作成");
  // An ordinary item beside the separator. IsSeparator has to hold for both written forms, the one
  // with no flag, id or text and the one with the flag, without catching real items.
  EXPECT_FALSE(file.children[0].IsSeparator());
  EXPECT_TRUE(file.children[1].IsSeparator());
  EXPECT_EQ(file.children[2].id, 32781);
  EXPECT_EQ(file.children[2].flags, kernel::kMenuGrayed);  // the end flag is not kept
  EXPECT_FALSE(file.children[2].IsSeparator());

  const kernel::MenuResourceItem& tools = (*menu)[1];
  // Written with the popup and end flags together. The end flag just shapes the tree and is
  // dropped, so the flags compare equal to kMenuPopup alone.
  EXPECT_EQ(tools.flags, kernel::kMenuPopup);
  ASSERT_EQ(tools.children.size(), 2u);
  EXPECT_TRUE(tools.children[0].IsSeparator());
  const kernel::MenuResourceItem& more = tools.children[1];
  EXPECT_TRUE(more.IsPopup());
  ASSERT_EQ(more.children.size(), 1u);
  EXPECT_EQ(more.children[0].text, u"Deep");
  EXPECT_EQ(more.children[0].id, 7);
  EXPECT_EQ(more.children[0].flags, kernel::kMenuChecked);
}

TEST(ParseMenuResource, SkipsTheHeaderItsSizeGivesAndReadsAnEmptyMenu) {
  ByteBuilder extended;
  // The second word says that 4 more header bytes follow. If they were not skipped, 0xDEADBEEF
  // would be read as the flags and id of the first item.
  extended.Word(0).Word(4).Dword(0xDEADBEEF).Word(kernel::kMenuEnd).Word(1).String(u"OK");
  std::optional<std::vector<kernel::MenuResourceItem>> menu = kernel::ParseMenuResource(extended.bytes());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 1u);
  EXPECT_EQ((*menu)[0].id, 1);

  ByteBuilder empty;
  // A header with nothing after it gives an empty list, not a refusal. For the same reason the cut
  // at 4 bytes is accepted in the test of cut menus.
  empty.Word(0).Word(0);
  menu = kernel::ParseMenuResource(empty.bytes());
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->empty());
}

TEST(ParseMenuResource, RefusesOtherVersionsCutMenusAndDeepNesting) {
  ByteBuilder otherVersion;
  // Laid out like the menu with a skipped header that is read above, so the version word is what
  // has to cause the refusal.
  otherVersion.Word(1).Word(4).Dword(0).Word(kernel::kMenuEnd).Word(1).String(u"OK");
  EXPECT_FALSE(kernel::ParseMenuResource(otherVersion.bytes()));

  ByteBuilder noEnd;  // the level never ends
  noEnd.Word(0).Word(0).Word(0).Word(1).String(u"A").Word(0).Word(2).String(u"B");
  EXPECT_FALSE(kernel::ParseMenuResource(noEnd.bytes()));

  auto nested = [](int depth) {
    ByteBuilder b;
    b.Word(0).Word(0);
    // Each popup is the last item of its level, so the leaf's end flag closes them all. The leaf
    // counts as a level: nested(1) is the leaf alone and nested(3) is two popups around it. The
    // limit itself is accepted and one more is refused.
    for (int i = 0; i < depth - 1; ++i) b.Word(kernel::kMenuPopup | kernel::kMenuEnd).String(u"P");
    b.Word(kernel::kMenuEnd).Word(1).String(u"leaf");
    return b.bytes();
  };
  EXPECT_TRUE(kernel::ParseMenuResource(nested(kernel::kMaxMenuDepth)));
  EXPECT_FALSE(kernel::ParseMenuResource(nested(kernel::kMaxMenuDepth + 1)));

  // Cut just after the header, a menu reads as an empty one.
  ExpectEveryCutRefused(SampleMenu(), kernel::ParseMenuResource, {4});
}

// ---- accelerators ------------------------------------------------------------

TEST(ParseAcceleratorResource, ReadsEntriesUpToTheLast) {
  ByteBuilder b;
  // An entry is four words: flags, key, command id and one word of padding. There is no count in
  // front, so the flag on the last entry is the one thing that ends the table.
  b.Word(FVIRTKEY | FNOINVERT | FCONTROL).Word('A').Word(40002).Word(0);
  b.Word(FVIRTKEY | FNOINVERT | FCONTROL | kernel::kAcceleratorLast).Word('Q').Word(40000).Word(0);
  b.Word(FVIRTKEY).Word('Z').Word(1).Word(0);  // after the last: not part of the table
  std::optional<std::vector<kernel::AcceleratorEntry>> table = kernel::ParseAcceleratorResource(b.bytes());
  ASSERT_TRUE(table);
  // The second entry is expected without kAcceleratorLast: the flag ends the table and is not
  // handed on as part of the entry.
  const std::vector<kernel::AcceleratorEntry> expected = {
      {FVIRTKEY | FNOINVERT | FCONTROL, 'A', 40002},
      {FVIRTKEY | FNOINVERT | FCONTROL, 'Q', 40000},
  };
  EXPECT_EQ(*table, expected);
}

TEST(ParseAcceleratorResource, RefusesATableWithoutItsLastEntry) {
  ByteBuilder noLast;
  noLast.Word(FVIRTKEY).Word('A').Word(1).Word(0);
  EXPECT_FALSE(kernel::ParseAcceleratorResource(noLast.bytes()));

  ByteBuilder whole;
  // Two entries of 8 bytes. The cut at 8 leaves a complete first entry, but one without the last
  // flag, so no shorter size is acceptable and no list of exceptions is passed.
  whole.Word(FVIRTKEY)
      .Word('A')
      .Word(1)
      .Word(0)
      .Word(FVIRTKEY | kernel::kAcceleratorLast)
      .Word('B')
      .Word(2)
      .Word(0);
  ExpectEveryCutRefused(whole.bytes(), kernel::ParseAcceleratorResource);
}

// ---- icon groups -------------------------------------------------------------

kernel::GroupIconEntry Entry(uint8_t side, uint16_t bitCount, uint16_t id) {
  // Fills in what the choice between entries depends on, the size and the bit count, and the id
  // that identifies the result. The side is a byte, so 256 has to be given as 0. The colour count
  // and the data size keep their defaults.
  kernel::GroupIconEntry e;
  e.width = side;
  e.height = side;
  e.bitCount = bitCount;
  e.planes = 1;
  e.id = id;
  return e;
}

void AppendGroupEntry(ByteBuilder& b, const kernel::GroupIconEntry& e) {
  // Writes the 14 bytes of a directory entry. The single 0 after the colour count is a reserved
  // byte; without it all later fields would be read one byte off.
  b.Byte(e.width).Byte(e.height).Byte(e.colorCount).Byte(0);
  b.Word(e.planes).Word(e.bitCount).Dword(e.bytesInRes).Word(e.id);
}

TEST(ParseGroupIcon, ReadsTheDirectory) {
  ByteBuilder b;
  // The directory's header: a reserved 0, type 1 for icons and the number of entries.
  b.Word(0).Word(1).Word(2);
  b.Byte(32).Byte(32).Byte(16).Byte(0).Word(1).Word(4).Dword(744).Word(1);
  b.Byte(0).Byte(0).Byte(0).Byte(0).Word(1).Word(32).Dword(9000).Word(7);
  std::optional<std::vector<kernel::GroupIconEntry>> group = kernel::ParseGroupIcon(b.bytes());
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 2u);
  const kernel::GroupIconEntry& a = (*group)[0];
  EXPECT_EQ(a.Width(), 32);
  EXPECT_EQ(a.Height(), 32);
  EXPECT_EQ(a.colorCount, 16);
  EXPECT_EQ(a.planes, 1);
  EXPECT_EQ(a.bitCount, 4);
  EXPECT_EQ(a.bytesInRes, 744u);
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ((*group)[1].Width(), 256);  // 0 stands for 256
  EXPECT_EQ((*group)[1].id, 7);

  // The directory is 6 + 2 * 14 = 34 bytes. The cut at 20 ends cleanly after the first entry but
  // is refused, because the header promises two.
  ExpectEveryCutRefused(b.bytes(), kernel::ParseGroupIcon);
  ByteBuilder cursor;
  // Type 2 is a cursor group. The count is 0, so no entry bytes are missing and the type is what
  // differs from an icon group; the reserved word is tested in the same way below.
  cursor.Word(0).Word(2).Word(0);
  EXPECT_FALSE(kernel::ParseGroupIcon(cursor.bytes()));
  ByteBuilder reserved;
  reserved.Word(1).Word(1).Word(0);
  EXPECT_FALSE(kernel::ParseGroupIcon(reserved.bytes()));
}

TEST(ChooseGroupIconEntry, TakesTheNearestSizeThenTheMostBits) {
  struct Case {
    const char* name;
    std::vector<kernel::GroupIconEntry> entries;
    uint16_t chosenId;  // 0: none
  };
  // The wanted size is 32. Among 16, 24 and 64 the distances are 16, 8 and 32, so 24 wins. 16 and
  // 48 are both 16 away with equal bits, so the earlier stays. A stored 0 is 224 away and loses to
  // 48 in spite of its 32 bits.
  const Case cases[] = {
      {"exact size over more bits", {Entry(16, 32, 1), Entry(32, 4, 2), Entry(48, 32, 3)}, 2},
      {"nearest size", {Entry(16, 8, 1), Entry(24, 8, 2), Entry(64, 8, 3)}, 2},
      {"same size: more bits", {Entry(32, 4, 1), Entry(32, 8, 2), Entry(32, 4, 3)}, 2},
      {"equal distance and bits: the first", {Entry(16, 8, 1), Entry(48, 8, 2)}, 1},
      {"0 is 256, far from 32", {Entry(0, 32, 1), Entry(48, 4, 2)}, 2},
      {"no entries", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<kernel::GroupIconEntry> chosen = kernel::ChooseGroupIconEntry(c.entries, 32, 32);
    // An id of 0 in a case means that nothing should be chosen, so the entries in these cases use
    // ids from 1.
    EXPECT_EQ(chosen.has_value(), c.chosenId != 0);
    if (chosen) {
      EXPECT_EQ(chosen->id, c.chosenId);
    }
  }
}

// ---- icon images -------------------------------------------------------------

struct Image {
  int32_t width = 0;
  int32_t height = 0;  // of the picture; the header doubles it
  uint16_t bitCount = 0;
  std::vector<uint32_t> palette;    // RGBQUADs as 0x00RRGGBB
  std::vector<uint8_t> colourBits;  // rows bottom first, padded
  std::vector<uint8_t> maskBits;    // rows bottom first, padded
  // These defaults make a valid uncompressed image; the refusal cases change them one at a time.
  uint16_t planes = 1;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;  // 0: the palette's size
};

std::vector<uint8_t> Encode(const Image& image) {
  ByteBuilder b;
  // A 40-byte header. Its height counts the rows of the colour picture and of the mask below it,
  // so it is twice the picture's height.
  b.Dword(40).Dword(static_cast<uint32_t>(image.width)).Dword(static_cast<uint32_t>(image.height * 2));
  b.Word(image.planes).Word(image.bitCount).Dword(image.compression);
  b.Dword(static_cast<uint32_t>(image.colourBits.size() + image.maskBits.size())).Dword(0).Dword(0);
  // colorsUsed can state a number that differs from the palette really written, which is how a
  // header that claims too many colours is made.
  b.Dword(image.colorsUsed ? image.colorsUsed : static_cast<uint32_t>(image.palette.size())).Dword(0);
  // Dwords are stored low byte first, so 0x00RRGGBB comes out as blue, green, red, zero, the order
  // of an RGBQUAD.
  for (uint32_t rgb : image.palette) b.Dword(rgb);
  b.Append(image.colourBits).Append(image.maskBits);
  return b.bytes();
}

// 3 x 2 in 4 bits: top row red, green, (transparent); bottom row green,
// red, red.
Image FourBitImage() {
  Image i;
  i.width = 3;
  i.height = 2;
  i.bitCount = 4;
  i.palette = {0x000000, 0xFF0000, 0x00FF00};
  // The high half of a byte is the pixel on the left, so 0x21, 0x10 is 2, 1, 1. Three pixels take
  // 12 bits and the row is padded to 4 bytes.
  i.colourBits = {0x21, 0x10, 0x00, 0x00,   // bottom row: 2 1 1
                  0x12, 0x00, 0x00, 0x00};  // top row: 1 2 0
  // One bit per pixel, the highest first, and a set bit hides the pixel: 0x20 is 0010 0000, the
  // third. These rows are padded to 4 bytes as well.
  i.maskBits = {0x00, 0, 0, 0,              // bottom row: all shown
                0x20, 0, 0, 0};             // top row: the third pixel transparent
  return i;
}

TEST(DecodeIconImage, DecodesEachSupportedDepth) {
  struct Case {
    const char* name;
    Image image;
    std::vector<uint32_t> argb;  // top row first
  };
  Image eightBit;
  eightBit.width = 2;
  eightBit.height = 1;
  eightBit.bitCount = 8;
  eightBit.palette = {0x0000FF, 0xFFFFFF};
  // The pixels are palette entries 1, white, and 0, blue; the other two bytes pad the row. The
  // mask's 0x80 hides the first pixel, which keeps its colour and loses its alpha: 0x00FFFFFF.
  eightBit.colourBits = {0x01, 0x00, 0x00, 0x00};
  eightBit.maskBits = {0x80, 0, 0, 0};
  Image withAlpha;
  withAlpha.width = 2;
  withAlpha.height = 1;
  withAlpha.bitCount = 32;
  withAlpha.colourBits = {0x01, 0x02, 0x03, 0x80, 0x10, 0x20, 0x30, 0xFF};  // BGRA
  // Hides the second pixel although its own alpha is 0xFF. The expected 0x00302010 shows that the
  // mask overrides the alpha stored in the image.
  withAlpha.maskBits = {0x40, 0, 0, 0};
  Image withoutAlpha = withAlpha;
  // Every alpha byte is 0, which is read as an image that has no alpha rather than one that is
  // invisible. The first pixel becomes opaque, 0xFF030201, and the mask still hides the second.
  withoutAlpha.colourBits = {0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00};
  const Case cases[] = {
      {"4 bits", FourBitImage(), {0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000}},
      {"8 bits", eightBit, {0x00FFFFFF, 0xFF0000FF}},
      {"32 bits with alpha", withAlpha, {0x80030201, 0x00302010}},
      {"32 bits without alpha: opaque", withoutAlpha, {0xFF030201, 0x00060504}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<kernel::IconImage> decoded = kernel::DecodeIconImage(Encode(c.image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.image.width);
    EXPECT_EQ(decoded->height, c.image.height);
    EXPECT_EQ(decoded->argb, c.argb);
  }
}

TEST(DecodeIconImage, RefusesOtherFormsAndBrokenImages) {
  struct Case {
    const char* name;
    Image image;
  };
  // Starts from the image that decodes in the test above and applies one change to it. The
  // parameter is auto because each lambda has a type of its own.
  auto changed = [](auto change) {
    Image i = FourBitImage();
    change(i);
    return i;
  };
  const Case cases[] = {
      {"1 bit", changed([](Image& i) { i.bitCount = 1; })},
      {"24 bits", changed([](Image& i) { i.bitCount = 24; })},
      {"compressed", changed([](Image& i) { i.compression = 2; })},
      {"two planes", changed([](Image& i) { i.planes = 2; })},
      {"no width", changed([](Image& i) { i.width = 0; })},
      {"wider than 256", changed([](Image& i) { i.width = 257; })},
      {"upside down", changed([](Image& i) { i.height = -2; })},
      {"more colours than 4 bits hold", changed([](Image& i) { i.colorsUsed = 17; })},
      {"an index past the palette", changed([](Image& i) {
         // The palette now has entries 0 and 1, but the pixels still use 2, so the lookup would
         // read past its end.
         i.palette = {0, 0xFF0000};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(kernel::DecodeIconImage(Encode(c.image)));
  }
  ByteBuilder oddHeight;
  oddHeight.Append(Encode(FourBitImage()));
  // Offset 8 is the height in the header. Being the sum of two equal parts it must be even, so 3
  // cannot be divided between picture and mask.
  oddHeight.PatchDword(8, 3);
  EXPECT_FALSE(kernel::DecodeIconImage(oddHeight.bytes()));

  // The encoded image is 40 + 12 + 8 + 8 = 68 bytes. Sizes 65 to 67 lack just the padding of the
  // last mask row and are refused as well.
  ExpectEveryCutRefused(Encode(FourBitImage()), kernel::DecodeIconImage);
}

TEST(LoadIconImage, FindsTheGroupAndDecodesTheBestImage) {
  Image small;
  small.width = 2;
  small.height = 1;
  small.bitCount = 8;
  small.palette = {0x0000FF, 0xFFFFFF};
  small.colourBits = {0x01, 0x00, 0x00, 0x00};
  small.maskBits = {0x00, 0, 0, 0};
  ByteBuilder group;
  group.Word(0).Word(1).Word(2);
  // The sizes here are not those of the images, which are 2 x 1 and 3 x 2. The choice goes by the
  // directory alone, and the differing pictures show which id was loaded.
  AppendGroupEntry(group, Entry(16, 8, 1));
  AppendGroupEntry(group, Entry(32, 4, 2));
  ByteBuilder brokenGroup;
  brokenGroup.Word(0).Word(1).Word(1);
  AppendGroupEntry(brokenGroup, Entry(32, 4, 9));  // no RT_ICON 9

  // Type 3 is RT_ICON, a single image, and type 14 is RT_GROUP_ICON, a directory. The ids in a
  // directory are the names of the RT_ICON entries, so loading takes two lookups in the same
  // module.
  HMODULE module = kernel::RegisterModule(ResFile({
      {uint16_t{3}, uint16_t{1}, 0x0411, Encode(small)},
      {uint16_t{3}, uint16_t{2}, 0x0411, Encode(FourBitImage())},
      {uint16_t{14}, uint16_t{101}, 0x0411, group.bytes()},
      {uint16_t{14}, uint16_t{102}, 0x0411, brokenGroup.bytes()},
  }));
  ASSERT_NE(module, nullptr);

  std::optional<kernel::IconImage> big = kernel::LoadIconImage(module, MAKEINTRESOURCE(101), 32, 32);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 3);
  // At 16 x 16 the entry with id 1 is nearest. Its mask is clear, so both pixels come out opaque,
  // white and then blue.
  std::optional<kernel::IconImage> little = kernel::LoadIconImage(module, MAKEINTRESOURCE(101), 16, 16);
  ASSERT_TRUE(little);
  EXPECT_EQ(little->argb, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF0000FF}));

  SetLastError(ERROR_SUCCESS);
  // Group 102 exists but the image it names does not, while group 103 is missing altogether. Both
  // give the same error, so a caller cannot tell from it which lookup failed.
  EXPECT_FALSE(kernel::LoadIconImage(module, MAKEINTRESOURCE(102), 32, 32));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(kernel::LoadIconImage(module, MAKEINTRESOURCE(103), 32, 32));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
