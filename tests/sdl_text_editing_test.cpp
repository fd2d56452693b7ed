// SDL's editing text as the host's composition event: its cursor and the
// selected part's length, counted by SDL in characters, in UTF-16 units.
#include "host/sdl/text_editing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SdlTextEditing, CountsTheCursorAndTheSelectedPartInUtf16Units) {
  struct Case {
    const char* name;
    const char* utf8;
    // Both count characters, with -1 for not known. In the emoji case the cursor after 1 character
    // is at unit 2, because the emoji is a surrogate pair, and the 2 kana selected are 2 units.
    int32_t start, length;
    std::u16string text;
    int cursor, length16;
  } cases[] = {
      {"letters", "kana", 2, 0, u"kana", 2, 0},
      {"Japanese: three bytes, one unit a character", "かめい", 2, 0, u"かめい", 2, 0},
      {"a clause selected", "漢字かな", 2, 2, u"漢字かな", 2, 2},
      {"a character beyond the first plane takes two units", "😀かな", 1, 2, u"😀かな", 2, 2},
      {"the cursor not known: at the end", "かな", -1, -1, u"かな", 2, 0},
      {"the length not known: the cursor alone", "かな", 1, -1, u"かな", 1, 0},
      {"a cursor past the end stops there", "かな", 5, 3, u"かな", 2, 0},
      {"a length past the end stops there", "かな", 1, 5, u"かな", 1, 1},
      {"the composition ended", "", 0, 0, u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor is held to the text before the length is: for two kana, start 1 and length 5
    // leave one character to select, so length 1, while start 5 gives cursor 2 and leaves nothing.
    host::Event event = host::CompositionFromSdl(c.utf8, c.start, c.length);
    EXPECT_EQ(event.type, host::EventType::Composition);
    EXPECT_EQ(event.text, c.text);
    EXPECT_EQ(event.cursor, c.cursor);
    EXPECT_EQ(event.length, c.length16);
  }
}

}  // namespace
