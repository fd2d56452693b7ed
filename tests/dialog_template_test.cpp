// The dialog template walker on crafted templates: the array forms, the
// font part, creation data and item alignment, and templates that must be
// refused.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "kernel/dialog_template.h"
#include "tests/byte_builder.h"

namespace {

using testing_bytes::ByteBuilder;

// An array as a template writes it: empty, an ordinal or a string.
struct Empty {};
using Array = std::variant<Empty, uint16_t, std::u16string>;

// Takes 2 bytes for an empty array, 4 for an ordinal and 2 * (length + 1) for a string with its
// terminator. The expected offsets in the tests are sums of these sizes.
void AppendArray(ByteBuilder& out, const Array& a) {
  if (std::holds_alternative<Empty>(a))
    out.Word(0);
  else if (const uint16_t* ordinal = std::get_if<uint16_t>(&a))
    out.Ordinal(*ordinal);
  else
    out.String(std::get<std::u16string>(a));
}

// `offset` counts from the start of the template, and `size` covers the whole array with an
// ordinal's marker or a string's terminator. The value is compared only for the form that has one.
void ExpectArray(const DlgTemplateArray& parsed, const Array& expected, size_t offset, size_t size) {
  EXPECT_EQ(parsed.offset, offset);
  EXPECT_EQ(parsed.size, size);
  if (std::holds_alternative<Empty>(expected)) {
    EXPECT_EQ(parsed.form, DlgArrayForm::Empty);
  } else if (const uint16_t* ordinal = std::get_if<uint16_t>(&expected)) {
    EXPECT_EQ(parsed.form, DlgArrayForm::Ordinal);
    EXPECT_EQ(parsed.ordinal, *ordinal);
  } else {
    EXPECT_EQ(parsed.form, DlgArrayForm::String);
    EXPECT_EQ(parsed.text, std::get<std::u16string>(expected));
  }
}

constexpr DWORD kPopupCaption = 0x80C00000;  // WS_POPUP | WS_CAPTION

// The arrays start out as Empty, the first alternative of the variant. `count` is written as it
// stands and is not tied to the items that follow, so a test can announce more items than it
// writes.
struct Header {
  DWORD style = kPopupCaption;
  WORD count = 0;
  Array menu;
  Array windowClass;
  Array title;
  WORD pointSize = 0;
  Array typeface;  // written only with DS_SETFONT
};

// Builds a header in one expression, as the case tables need. The point size and typeface have no
// effect on the bytes unless `style` has DS_SETFONT.
Header MakeHeader(DWORD style, WORD count, Array menu, Array windowClass, Array title, WORD pointSize = 0,
                  Array typeface = Empty{}) {
  Header h;
  h.style = style;
  h.count = count;
  h.menu = std::move(menu);
  h.windowClass = std::move(windowClass);
  h.title = std::move(title);
  h.pointSize = pointSize;
  h.typeface = std::move(typeface);
  return h;
}

// The fixed part is two dwords and five words, 18 bytes, which is why the menu array starts at 18
// in every case. The last two words are the width 142 and height 141 that the header test looks
// for.
void AppendHeader(ByteBuilder& out, const Header& h) {
  out.Dword(h.style).Dword(0x80000000).Word(h.count).Word(0).Word(0).Word(142).Word(141);
  AppendArray(out, h.menu);
  AppendArray(out, h.windowClass);
  AppendArray(out, h.title);
  if (h.style & DS_SETFONT) {
    out.Word(h.pointSize);
    AppendArray(out, h.typeface);
  }
}

// With its defaults an item takes 28 bytes: 18 fixed, 4 for the ordinal class, 4 for the title "1"
// and 2 for the size word. Starting at 24 it ends at 52.
struct Item {
  DWORD style = 0x50010000;
  WORD id = 1000;
  Array windowClass = uint16_t{0x80};
  Array title = std::u16string(u"1");
  std::vector<uint8_t> creationData;  // written after its size word, which counts itself
  // When false, the item stops after its title, so a case can write a size word that AppendItem
  // would not produce.
  bool writeSize = true;
};

Item MakeItem(DWORD style, WORD id, Array windowClass, Array title) {
  Item item;
  item.style = style;
  item.id = id;
  item.windowClass = std::move(windowClass);
  item.title = std::move(title);
  return item;
}

void AppendItem(ByteBuilder& out, const Item& item) {
  // Items start on a multiple of 4, and the padding belongs to no item. An item that ends at 55 is
  // followed by one at 56.
  out.AlignTo4();
  out.Dword(item.style).Dword(0).Word(15).Word(21).Word(35).Word(18).Word(item.id);
  AppendArray(out, item.windowClass);
  AppendArray(out, item.title);
  if (!item.writeSize) return;
  // Four bytes of data give the size word 6, since the word counts its own two bytes. Without data
  // it is 0, not 2; the walker has to take both.
  out.Word(static_cast<uint16_t>(item.creationData.empty() ? 0 : item.creationData.size() + 2));
  out.Append(item.creationData);
}

// Writes the items it is given and leaves the header's count alone, so the two may disagree on
// purpose.
std::vector<uint8_t> Template(const Header& h, const std::vector<Item>& items) {
  ByteBuilder out;
  AppendHeader(out, h);
  for (const Item& item : items) AppendItem(out, item);
  return out.bytes();
}

std::optional<DlgTemplate> Walk(const std::vector<uint8_t>& bytes, DlgTemplateError* error = nullptr) {
  return WalkDialogTemplate(bytes.data(), bytes.size(), error);
}

TEST(WalkDialogTemplate, ReadsTheHeaderArraysInEveryFormAndStartsTheItemAfterThem) {
  struct Case {
    const char* name;
    Header header;
    // Three entries for a header without a font and four for one with it; the test takes the
    // expected hasFont from this length.
    std::vector<size_t> arrayOffsets;  // menu, class, title[, typeface]
    std::vector<size_t> arraySizes;
    size_t firstItem;
  };
  const std::u16string gothic = u"MS UI Gothic";
  // In the string typeface case the title at 22 takes 14 bytes up to 36, the point size takes 2,
  // and the typeface at 38 takes 26 up to 64, already a multiple of 4. In the all strings case the
  // title ends at 42, so the item starts at 44.
  const Case cases[] = {
      {"all empty, no font",
       MakeHeader(kPopupCaption, 1, Empty{}, Empty{}, Empty{}),
       {18, 20, 22},
       {2, 2, 2},
       24},
      {"all ordinals, no font",
       MakeHeader(kPopupCaption, 1, uint16_t{130}, uint16_t{7}, uint16_t{9}),
       {18, 22, 26},
       {4, 4, 4},
       32},
      {"all strings, no font",
       MakeHeader(kPopupCaption, 1, std::u16string(u"M"), std::u16string(u"AB"), std::u16string(u"Dialog")),
       {18, 22, 28},
       {4, 6, 14},
       44},
      {"font with a string typeface",
       MakeHeader(kPopupCaption | DS_SETFONT, 1, Empty{}, Empty{}, std::u16string(u"Dialog"), 9, gothic),
       {18, 20, 22, 38},
       {2, 2, 14, 26},
       64},
      {"font with an ordinal typeface",
       MakeHeader(kPopupCaption | DS_SETFONT, 1, Empty{}, Empty{}, Empty{}, 9, uint16_t{3}),
       {18, 20, 22, 26},
       {2, 2, 2, 4},
       32},
      {"font with an empty typeface",
       MakeHeader(kPopupCaption | DS_SETFONT, 1, Empty{}, Empty{}, Empty{}, 8, Empty{}),
       {18, 20, 22, 26},
       {2, 2, 2, 2},
       28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The single default item is there so that its offset shows where the walker thinks the header
    // ends.
    std::optional<DlgTemplate> t = Walk(Template(c.header, {Item{}}));
    ASSERT_TRUE(t);
    const DlgTemplateHeader& h = t->header;
    EXPECT_EQ(h.style, c.header.style);
    EXPECT_EQ(h.exStyle, 0x80000000u);
    EXPECT_EQ(h.itemCount, 1);
    EXPECT_EQ(h.cx, 142);
    EXPECT_EQ(h.cy, 141);
    ExpectArray(h.menu, c.header.menu, c.arrayOffsets[0], c.arraySizes[0]);
    ExpectArray(h.windowClass, c.header.windowClass, c.arrayOffsets[1], c.arraySizes[1]);
    ExpectArray(h.title, c.header.title, c.arrayOffsets[2], c.arraySizes[2]);
    EXPECT_EQ(h.hasFont, c.arrayOffsets.size() == 4);
    if (h.hasFont) {
      EXPECT_EQ(h.pointSize, c.header.pointSize);
      ExpectArray(h.typeface, c.header.typeface, c.arrayOffsets[3], c.arraySizes[3]);
    }
    ASSERT_EQ(t->items.size(), 1u);
    EXPECT_EQ(t->items[0].offset, c.firstItem);
  }
}

// Without DS_SETFONT the words after the title are the first item, even
// when they would read as a point size and a typeface.
TEST(WalkDialogTemplate, WithoutSetFontThereIsNoFontPart) {
  Header h = MakeHeader(kPopupCaption, 1, Empty{}, Empty{}, Empty{});
  Item item;
  item.style = 0x00090000;  // its first word is 9, like a point size
  std::optional<DlgTemplate> t = Walk(Template(h, {item}));
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->header.hasFont);
  ASSERT_EQ(t->items.size(), 1u);
  // The 18 fixed bytes and three empty arrays of 2 end at 24, already a multiple of 4, so the item
  // follows at once with no word taken for a font.
  EXPECT_EQ(t->items[0].offset, 24u);
  EXPECT_EQ(t->items[0].style, 0x00090000u);
}

TEST(WalkDialogTemplate, ReadsItemFieldsAndArrayForms) {
  Header h = MakeHeader(kPopupCaption, 3, Empty{}, Empty{}, Empty{});
  // The three items mix the forms: ordinal class with ordinal title, string class with empty
  // title, and ordinal class with string title.
  Item icon = MakeItem(0x50000803, 201, uint16_t{0x82}, uint16_t{101});
  Item named = MakeItem(0x50810080, 0xFFFF, std::u16string(u"EDIT"), Empty{});
  Item label = MakeItem(0x50020000, 0xFFFF, uint16_t{0x82}, std::u16string(u"名前１"));
  ByteBuilder out;
  AppendHeader(out, h);
  AppendItem(out, icon);   // 24: fixed to 42, class to 46, title to 50, size word to 52
  AppendItem(out, named);  // 52: fixed to 70, class "EDIT" to 80, title to 82, size word to 84
  AppendItem(out, label);  // 84: fixed to 102, class to 106, title "名前１" to 114, size word to 116
  // A signed position: x = -5.
  out.PatchWord(84 + 8, static_cast<uint16_t>(-5));
  std::optional<DlgTemplate> t = Walk(out.bytes());
  ASSERT_TRUE(t);
  ASSERT_EQ(t->items.size(), 3u);

  const DlgTemplateItem& a = t->items[0];
  EXPECT_EQ(a.offset, 24u);
  EXPECT_EQ(a.style, 0x50000803u);
  EXPECT_EQ(a.exStyle, 0u);
  EXPECT_EQ(a.x, 15);
  EXPECT_EQ(a.y, 21);
  EXPECT_EQ(a.cx, 35);
  EXPECT_EQ(a.cy, 18);
  EXPECT_EQ(a.id, 201);
  ExpectArray(a.windowClass, uint16_t{0x82}, 42, 4);
  ExpectArray(a.title, uint16_t{101}, 46, 4);
  // The place of the size word is reported even when it is 0 and there is no creation data.
  EXPECT_EQ(a.creationDataSizeOffset, 50u);
  EXPECT_TRUE(a.creationData.empty());
  // `end` is the offset just past the item, here after the size word at 50, without any padding
  // before the next item.
  EXPECT_EQ(a.end, 52u);

  const DlgTemplateItem& b = t->items[1];
  EXPECT_EQ(b.offset, 52u);
  EXPECT_EQ(b.id, 0xFFFF);
  // "EDIT" is four units and a terminator, 10 bytes, so the empty title lies at 80.
  ExpectArray(b.windowClass, std::u16string(u"EDIT"), 70, 10);
  ExpectArray(b.title, Empty{}, 80, 2);
  EXPECT_EQ(b.end, 84u);

  const DlgTemplateItem& c = t->items[2];
  EXPECT_EQ(c.offset, 84u);
  // The word holds 0xFFFB and must be read as signed; read as unsigned it would be 65531.
  EXPECT_EQ(c.x, -5);
  ExpectArray(c.windowClass, uint16_t{0x82}, 102, 4);
  ExpectArray(c.title, std::u16string(u"名前１"), 106, 8);
  EXPECT_EQ(c.end, 116u);
}

// The size word counts itself: 0 and 2 end the item right after the word,
// 6 carries four bytes of data; the next item starts on the next multiple
// of 4 from the template's start.
TEST(WalkDialogTemplate, CreationDataSizesAndTheNextItemsAlignment) {
  struct Case {
    const char* name;
    uint16_t sizeWord;
    size_t firstEnd;
    size_t secondItem;
  };
  // The first item starts at 24; its title "1" ends at 50 and its size
  // word lies at 50.
  const Case cases[] = {
      {"no data, size 0", 0, 52, 52},     {"no data, size 2", 2, 52, 52},  {"four bytes, size 6", 6, 56, 56},
      {"three bytes, size 5", 5, 55, 56}, {"one byte, size 3", 3, 53, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuilder out;
    AppendHeader(out, MakeHeader(kPopupCaption, 2, Empty{}, Empty{}, Empty{}));
    Item first;
    // The size word is written by hand below, because AppendItem would write only 0 for an item
    // without data and never 2.
    first.writeSize = false;
    AppendItem(out, first);
    out.Word(c.sizeWord);
    // Starts at 2 because the word has already counted its own two bytes. Size 5 writes 0xA2, 0xA3
    // and 0xA4, so the item ends at 55 and the next one starts at 56; sizes 0 and 2 write nothing.
    for (uint16_t i = 2; i < c.sizeWord; ++i) out.Byte(static_cast<uint8_t>(0xA0 + i));
    Item second;
    second.id = 1001;
    AppendItem(out, second);
    std::optional<DlgTemplate> t = Walk(out.bytes());
    ASSERT_TRUE(t);
    ASSERT_EQ(t->items.size(), 2u);
    const DlgTemplateItem& a = t->items[0];
    EXPECT_EQ(a.creationDataSizeOffset, 50u);
    EXPECT_EQ(a.end, c.firstEnd);
    // Sizes 0 and 2 both mean no data. The condition keeps 0 from wrapping around in the
    // subtraction.
    ASSERT_EQ(a.creationData.size(), c.sizeWord > 2 ? c.sizeWord - 2u : 0u);
    // The values start at 0xA2, so data that wrongly began with the size word would not match.
    for (size_t i = 0; i < a.creationData.size(); ++i) EXPECT_EQ(size_t{a.creationData[i]}, 0xA2 + i);
    EXPECT_EQ(t->items[1].offset, c.secondItem);
    EXPECT_EQ(t->items[1].id, 1001);
  }
}

TEST(WalkDialogTemplate, ATemplateWithoutItemsIsOnlyItsHeader) {
  std::vector<uint8_t> bytes =
      Template(MakeHeader(kPopupCaption, 0, Empty{}, Empty{}, std::u16string(u"Dialog")), {});
  std::optional<DlgTemplate> t = Walk(bytes);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->items.empty());
  // The header ends at 18 + 2 + 2 + 14 = 36, which is all there is.
  EXPECT_EQ(t->header.end, bytes.size());
}

// Each cut copy lives in a buffer of its own exact size, so a read past
// `size` would be a read past the allocation.
TEST(WalkDialogTemplate, EveryCutTemplateIsRefused) {
  // The header ends at 44 and the items at 72, 104 and 132. The cuts thus fall in every part of
  // the template: fixed fields, arrays, the font, size words and creation data.
  Header h = MakeHeader(kPopupCaption | DS_SETFONT, 3, Empty{}, Empty{}, std::u16string(u"Dialog"), 9,
                        std::u16string(u"MS"));
  Item withData;
  withData.creationData = {1, 2, 3, 4};
  std::vector<uint8_t> whole = Template(h, {Item{}, withData, Item{}});
  // The whole template has to be accepted first; otherwise the refusals below could have some
  // other cause than the cut.
  ASSERT_TRUE(Walk(whole));
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
    // Reset for each size, so an error left from the cut before cannot satisfy the check.
    DlgTemplateError error = DlgTemplateError::None;
    // Size 0 is passed with a null pointer, which the walker must refuse without reading.
    EXPECT_FALSE(WalkDialogTemplate(cut.empty() ? nullptr : cut.data(), cut.size(), &error));
    EXPECT_EQ(error, DlgTemplateError::Truncated);
  }
}

TEST(WalkDialogTemplate, RefusesMalformedTemplates) {
  // Ends at 24, a multiple of 4, so the cases below can write an item's fields right after it
  // without padding.
  const Header plain = MakeHeader(kPopupCaption, 1, Empty{}, Empty{}, Empty{});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DlgTemplateError error;
  };
  // Gives `write` a new builder and returns its bytes, so that a hand-made template fits into a
  // row of the table.
  auto build = [](auto&& write) {
    ByteBuilder out;
    write(out);
    return out.bytes();
  };
  Item noSize;  // its size word is written by the case
  noSize.writeSize = false;
  // Truncated means that the data ends too early, Malformed that a value cannot be right, and
  // Unsupported that the layout is another one. The extended layout is known by its first two
  // words, 1 and 0xFFFF, and has enough bytes after them not to count as cut short.
  const Case cases[] = {
      {"more items than the data holds",
       Template(MakeHeader(kPopupCaption, 3, Empty{}, Empty{}, Empty{}), {Item{}, Item{}}),
       DlgTemplateError::Truncated},
      {"an item count far beyond the data",
       Template(MakeHeader(kPopupCaption, 0xFFFF, Empty{}, Empty{}, Empty{}), {Item{}}),
       DlgTemplateError::Truncated},
      {"title without its terminator", build([](ByteBuilder& out) {
         // The item count is 0, so only the title, which runs to the end of the data, can cause
         // the refusal.
         out.Dword(kPopupCaption)
             .Dword(0)
             .Word(0)
             .Word(0)
             .Word(0)
             .Word(10)
             .Word(10)
             .Word(0)
             .Word(0)
             .Units(u"Dia");
       }),
       DlgTemplateError::Truncated},
      {"typeface without its terminator", build([](ByteBuilder& out) {
         out.Dword(kPopupCaption | DS_SETFONT).Dword(0).Word(0).Word(0).Word(0).Word(10).Word(10);
         // The three zero words are the empty menu, class and title, and 9 is the point size; the
         // typeface then runs out of data before a terminator.
         out.Word(0).Word(0).Word(0).Word(9).Units(u"MS UI");
       }),
       DlgTemplateError::Truncated},
      {"item title without its terminator", build([&](ByteBuilder& out) {
         AppendHeader(out, plain);
         out.Dword(0x50010000)
             .Dword(0)
             .Word(15)
             .Word(21)
             .Word(35)
             .Word(18)
             .Word(1000)
             .Ordinal(0x80)
             .Units(u"OK");
       }),
       DlgTemplateError::Truncated},
      {"item class without its terminator", build([&](ByteBuilder& out) {
         AppendHeader(out, plain);
         out.Dword(0x50010000).Dword(0).Word(15).Word(21).Word(35).Word(18).Word(1000).Units(u"BUTTON");
       }),
       DlgTemplateError::Truncated},
      {"creation data past the end", build([&](ByteBuilder& out) {
         AppendHeader(out, plain);
         AppendItem(out, noSize);
         out.Word(8).Dword(0);  // says 6 bytes of data, has 4
       }),
       DlgTemplateError::Truncated},
      {"creation-data size 1", build([&](ByteBuilder& out) {
         AppendHeader(out, plain);
         AppendItem(out, noSize);
         // The size word cannot be smaller than its own two bytes unless it is 0. One more word
         // follows it, so the data is not short and the error is Malformed.
         out.Word(1).Word(0);
       }),
       DlgTemplateError::Malformed},
      {"extended layout", build([](ByteBuilder& out) { out.Word(1).Word(0xFFFF).Zeros(40); }),
       DlgTemplateError::Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgTemplateError error = DlgTemplateError::None;
    EXPECT_FALSE(Walk(c.bytes, &error));
    EXPECT_EQ(error, c.error);
  }
  // Also covers a call that leaves out the error pointer.
  EXPECT_FALSE(WalkDialogTemplate(nullptr, 0));
}

}  // namespace
