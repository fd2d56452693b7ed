// The player names dialog on the real main window: the fields filled from
// the round, OK, Cancel and close, the names in the grid's header, and a
// name typed through an input method.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "gdi/text_engine.h"
#include "resources/resource.h"
#include "tests/support/program_fixture.h"
#include "user/controls.h"

namespace {

using testing_support::ProgramTest;

class PlayerNamesTest : public ProgramTest {
 protected:
  // Opens the names dialog with the command; `whileOpen` runs in its loop,
  // and then `end` (a key) unless the dialog ended already.
  void WithNames(const std::function<void(HWND)>& whileOpen, UINT end) {
    WhenIdle([&, end] {
      HWND dialog = OpenModal();
      ASSERT_NE(dialog, nullptr) << "the names dialog did not open";
      whileOpen(dialog);
      WhenIdle([&, end] {
        if (OpenModal()) platform_.PushKey(end);
      });
    });
    EXPECT_EQ(SendMessageW(main_, WM_COMMAND, IDM_TOOLS_NAMES, 0), 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(OpenModal(), nullptr);
  }

  std::u16string Name(int player) const { return g_pScorecard->GetPlayerName(player); }

  void SetNames(const char16_t* a, const char16_t* b, const char16_t* c, const char16_t* d) {
    g_pScorecard->SetPlayerName(1, a);
    g_pScorecard->SetPlayerName(2, b);
    g_pScorecard->SetPlayerName(3, c);
    g_pScorecard->SetPlayerName(4, d);
  }
};

TEST_F(PlayerNamesTest, OpensWithTheRoundsNamesAndTheFirstFieldFocused) {
  SetNames(u"山田", u"", u"Lee", u"100%");
  std::u16string fields[4];
  std::u16string focused, title;
  gdi::Rect rect, field, textInputArea;
  bool textInput = false;
  WithNames(
      [&](HWND dialog) {
        for (int i = 0; i < 4; ++i) fields[i] = ItemText(dialog, IDC_NAME_1 + i);
        focused = user::FocusWindow() ? user::FocusWindow()->title : u"?";
        EXPECT_EQ(user::FocusWindow()->handle, GetDlgItem(dialog, IDC_NAME_1));
        rect = user::FromHandle(dialog)->rect;
        title = user::ActiveWindow()->title;
        field = user::FromHandle(GetDlgItem(dialog, IDC_NAME_1))->rect;
        textInput = platform_.screen().TextInput();
        textInputArea = platform_.screen().TextInputArea();
      },
      VK_ESCAPE);
  EXPECT_EQ(fields[0], u"山田");
  EXPECT_EQ(fields[1], u"");
  EXPECT_EQ(fields[2], u"Lee");
  EXPECT_EQ(fields[3], u"100%");
  EXPECT_EQ(focused, u"山田");
  EXPECT_EQ(rect, (gdi::Rect{0, 26, 240, 294}));
  EXPECT_EQ(title, u"Dialog");
  // The focused field runs the host's text input, which knows where it is.
  EXPECT_TRUE(textInput);
  EXPECT_EQ(field, (gdi::Rect{63, 66, 192, 84}));
  EXPECT_EQ(textInputArea, field);
  EXPECT_FALSE(platform_.screen().TextInput());
}

TEST_F(PlayerNamesTest, OkStoresTheFourTextsAndRepaintsCancelAndCloseDoNot) {
  struct Case {
    const char* name;
    std::function<void(HWND)> edit;
    UINT end;  // a key, or 0 for the close message
    bool stored;
  };
  // Every field, each text replacing the selected name.
  auto typeInAll = [&](HWND) {
    platform_.PushText(u"佐藤");
    platform_.PushKey(VK_TAB);
    platform_.PushText(u"a%sb");
    platform_.PushKey(VK_TAB);
    platform_.PushText(u"Lee");
    platform_.PushKey(VK_TAB);
    platform_.PushText(u"四番");
  };
  const Case cases[] = {
      {"OK by the soft key", typeInAll, VK_F1, true},
      {"OK by Return", typeInAll, VK_RETURN, true},
      {"OK by the title bar's ok",
       [&](HWND d) {
         typeInAll(d);
         platform_.PushTap(230, 13);
       },
       VK_ESCAPE, true},
      {"Cancel by the soft key", typeInAll, VK_F2, false},
      {"Escape", typeInAll, VK_ESCAPE, false},
      {"the close message",
       [&](HWND d) {
         typeInAll(d);
         platform_.screen().PushAction([d] { PostMessageW(d, WM_CLOSE, 0, 0); });
       },
       VK_ESCAPE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNames(u"山田", u"鈴木", u"C", u"D");
    platform_.PumpUntilIdle();
    WithNames([&](HWND dialog) { c.edit(dialog); }, c.end);
    EXPECT_EQ(Name(1), c.stored ? u"佐藤" : u"山田");
    EXPECT_EQ(Name(2), c.stored ? u"a%sb" : u"鈴木");
    EXPECT_EQ(Name(3), c.stored ? u"Lee" : u"C");
    EXPECT_EQ(Name(4), c.stored ? u"四番" : u"D");
    EXPECT_EQ(g_pScorecard->IsModified(), 0);
    // However it closed, with the focus in a field, the text input went
    // down with it.
    EXPECT_FALSE(platform_.screen().TextInput());
  }
}

// A long text in each field in turn, with the next field (the first after
// the last) emptied: the long one is read cut to the round's 254 units into
// its own buffer, and no read runs on into a neighbour's buffer or past the
// last one.
TEST_F(PlayerNamesTest, AnEmptiedFieldEmptiesTheNameAndALongOneIsCutInItsOwnBuffer) {
  const std::u16string long300(300, u'長');
  const std::u16string cut(254, u'長');
  const std::u16string names[4] = {u"A", u"B", u"C", u"D"};
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE("the long text in field " + std::to_string(field + 1));
    const int emptied = (field + 1) % 4;
    SetNames(u"A", u"B", u"C", u"D");
    // A mark in every unit, so that a unit written past a text's terminator
    // shows.
    for (WCHAR(&buffer)[256] : g_nameEditBuffers) std::fill(std::begin(buffer), std::end(buffer), u'#');
    WithNames(
        [&](HWND dialog) {
          SetDlgItemTextW(dialog, IDC_NAME_1 + emptied, u"");
          SetDlgItemTextW(dialog, IDC_NAME_1 + field, long300.c_str());
        },
        VK_F1);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE("player " + std::to_string(i + 1));
      const std::u16string expected = i == field ? cut : i == emptied ? u"" : names[i];
      EXPECT_EQ(Name(i + 1), expected);
      const std::u16string_view buffer(g_nameEditBuffers[i], 256);
      EXPECT_EQ(buffer.substr(0, expected.size()), expected);
      EXPECT_EQ(buffer.substr(expected.size()), u'\0' + std::u16string(255 - expected.size(), u'#'));
    }
  }
}

TEST_F(PlayerNamesTest, TheHeaderShowsTheNewNamesAfterOk) {
  auto inked = [&](int column) {
    int dark = 0;
    for (int y = 23; y < 40; ++y)
      for (int x = 71 + 40 * column; x < 110 + 40 * column; ++x) dark += (ClientPixel(x, y) & 0xFF) < 0x60;
    return dark;
  };
  EXPECT_EQ(inked(1), 0);
  WithNames(
      [&](HWND) {
        platform_.PushKey(VK_TAB);
        platform_.PushText(u"佐藤");
      },
      VK_F1);
  EXPECT_GT(inked(1), 0);
  EXPECT_EQ(inked(0), 0);
}

TEST_F(PlayerNamesTest, NamesAloneDoNotAskAtExit) {
  WithNames([&](HWND) { platform_.PushText(u"名"); }, VK_F1);
  ASSERT_EQ(Name(1), u"名");
  SendMessageW(main_, WM_COMMAND, IDM_FILE_EXIT, 0);
  EXPECT_EQ(user::FromHandle(main_), nullptr);  // closed without a question
}

// The input method's composition shows underlined in the field while it
// is typed, leaving the name as it was; what it commits is the name.
TEST_F(PlayerNamesTest, ANameComposedThroughAnInputMethodShowsUnderlinedUntilItIsCommitted) {
  SetNames(u"山田", u"鈴木", u"C", u"D");
  const std::u16string reading = u"さとう";
  // The pixels along the first field's last text row, from the text's
  // left edge to the end of the composition: how many are ink.
  auto underlined = [&](HWND dialog) {
    const gdi::Rect r = user::FromHandle(GetDlgItem(dialog, IDC_NAME_1))->rect;
    int bottom = r.top + (r.Height() - gdi::TextEngine::Instance().LineHeight()) / 2 +
                 gdi::TextEngine::Instance().LineHeight();
    int inked = 0;
    for (int x = r.left + 3; x < r.left + 3 + gdi::TextEngine::Instance().MeasureWidth(reading); ++x)
      inked += platform_.Pixel(x, bottom - 1) == 0;  // kControlText is black
    return inked;
  };
  static_assert(user::kControlText == RGB(0, 0, 0));
  int whileComposing = -1, afterCommit = -1;
  std::u16string textWhileComposing;
  WithNames(
      [&](HWND dialog) {
        platform_.PushComposition(reading, 3);
        WhenIdle([&, dialog] {
          whileComposing = underlined(dialog);
          textWhileComposing = ItemText(dialog, IDC_NAME_1);
        });
        platform_.PushComposition(u"佐藤", 0, 2);
        platform_.PushText(u"佐藤");
        platform_.PushComposition(u"", 0);
        WhenIdle([&, dialog] { afterCommit = underlined(dialog); });
        // A composition left in the second field when the dialog ends is
        // no part of its name.
        platform_.PushKey(VK_TAB);
        platform_.PushComposition(u"すずき", 3);
      },
      VK_F1);
  EXPECT_EQ(whileComposing, gdi::TextEngine::Instance().MeasureWidth(reading));
  EXPECT_EQ(textWhileComposing, u"山田");
  EXPECT_EQ(afterCommit, 1);  // the caret after 佐藤 alone
  EXPECT_EQ(Name(1), u"佐藤");
  EXPECT_EQ(Name(2), u"鈴木");
  EXPECT_FALSE(platform_.screen().TextInput());
}

}  // namespace
