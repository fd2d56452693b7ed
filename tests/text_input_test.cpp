// The host's text input as the edit control uses it, on the headless
// screen with scripted input: an input method's composition shown
// underlined at the caret and replaced by what it commits, or cleared when
// it is cancelled; the field's place told to the host; and the text input
// running only while an edit has the focus.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gdi/text_engine.h"
#include "host/screen.h"
#include "tests/support/headless_platform.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/window.h"

namespace {

constexpr int kEditId = 1;  // the field the tests type in
int g_changes = 0;          // the EN_CHANGE notifications it sent

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) ++g_changes;
  return DefWindowProcW(window, message, wParam, lParam);
}

uint32_t PixelOf(COLORREF color) {
  return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
         GetBValue(color);
}

int TextWidth(std::u16string_view text) { return gdi::TextEngine::Instance().MeasureWidth(text); }
int LineHeight() { return gdi::TextEngine::Instance().LineHeight(); }

constexpr int kTextLeft = 3;  // the border and the padding
constexpr int kEditWidth = 120;
constexpr int kEditHeight = 18;

// Units of a shown line: [start, end).
struct Span {
  size_t start = 0;
  size_t end = 0;
};

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseTestResources();
    g_changes = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"TextInputParent";
    ASSERT_NE(RegisterClassW(&wc), 0);
    parent_ =
        CreateWindowExW(0, u"TextInputParent", u"Fields", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    edit_ = Make(user::kEditClass, kEditId, 10);
    other_ = Make(user::kEditClass, 2, 40);
    reference_ = Make(user::kEditClass, 3, 70);
    button_ = Make(user::kButtonClass, 4, 100);
  }

  HWND Make(const char16_t* className, int id, int y) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    HWND control = CreateWindowExW(0, className, u"", style, 10, y, kEditWidth, kEditHeight, parent_,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(control, nullptr);
    return control;
  }

  static void Focus(HWND window) { user::SetFocusInternal(user::FromHandle(window)); }
  static std::u16string TextOf(HWND control) { return user::FromHandle(control)->title; }
  static void SetText(HWND control, const std::u16string& text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  static gdi::Rect RectOf(HWND window) { return user::FromHandle(window)->rect; }

  // The focused edit with `text` and the selection from `start` to `end`.
  void Prepare(const std::u16string& text, DWORD start, DWORD end) {
    SetText(edit_, text);
    SendMessageW(edit_, EM_SETSEL, start, end);
    Focus(edit_);
    platform_.PumpUntilIdle();
    g_changes = 0;
  }

  uint32_t PixelIn(HWND control, int x, int y) const {
    const gdi::Rect r = RectOf(control);
    return platform_.Pixel(r.left + x, r.top + y);
  }

  std::vector<uint32_t> PixelsOf(HWND control) const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kEditHeight; ++y)
      for (int x = 0; x < kEditWidth; ++x) pixels.push_back(PixelIn(control, x, y));
    return pixels;
  }

  // Checks every pixel inside the focused edit's frame: they are those of
  // the reference edit, which shows `shown` as plain text without the
  // focus, except for the caret column before unit `caret`, the thin
  // underline along the line's last row under `composition` and the thick
  // one along its last two rows under `clause`.
  void ExpectShows(const std::u16string& shown, size_t caret, Span composition, Span clause) {
    SetText(reference_, shown);
    platform_.PumpUntilIdle();
    auto x = [&](size_t units) { return kTextLeft + TextWidth(std::u16string_view(shown).substr(0, units)); };
    int top = (kEditHeight - LineHeight()) / 2, bottom = top + LineHeight();
    int caretX = x(caret);
    uint32_t ink = PixelOf(user::kControlText);
    int differences = 0;
    for (int py = 2; py < kEditHeight - 2; ++py) {
      for (int px = 2; px < kEditWidth - 2; ++px) {
        bool inCaret = px == caretX && py >= top && py < bottom;
        bool inThin = py == bottom - 1 && px >= x(composition.start) && px < x(composition.end);
        bool inThick = py >= bottom - 2 && py < bottom && px >= x(clause.start) && px < x(clause.end);
        uint32_t expected = inCaret || inThin || inThick ? ink : PixelIn(reference_, px, py);
        differences += PixelIn(edit_, px, py) != expected;
      }
    }
    EXPECT_EQ(differences, 0);
  }

  testing_support::HeadlessPlatform platform_;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;       // where the tests type
  HWND other_ = nullptr;      // a second field to move the focus to
  HWND reference_ = nullptr;  // shows the expected line as plain text
  HWND button_ = nullptr;
};

// ---- The composition ---------------------------------------------------------

TEST_F(TextInputTest, CompositionShowsUnderlinedInPlaceOfTheSelection) {
  struct Case {
    const char* name;
    std::u16string text;
    DWORD selStart, selEnd;
    std::u16string composition;
    int cursor, length;
    std::u16string shown;
    size_t caret;
    Span underlined, clause;
  } cases[] = {
      {"at the caret, the cursor at its end", u"12", 1, 1, u"かな", 2, 0, u"1かな2", 3, {1, 3}, {}},
      {"the cursor inside it", u"12", 1, 1, u"かな", 1, 0, u"1かな2", 2, {1, 3}, {}},
      {"in place of the selection", u"1234", 1, 3, u"かな", 2, 0, u"1かな4", 3, {1, 3}, {}},
      {"a clause being converted", u"12", 2, 2, u"漢字かな", 0, 2, u"12漢字かな", 2, {2, 6}, {2, 4}},
      {"the second clause", u"", 0, 0, u"漢字かな", 2, 2, u"漢字かな", 2, {0, 4}, {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.text, c.selStart, c.selEnd);
    platform_.PushComposition(c.composition, c.cursor, c.length);
    platform_.PumpUntilIdle();
    ExpectShows(c.shown, c.caret, c.underlined, c.clause);
    // Only shown: the text and the selection stay as they were, unannounced.
    EXPECT_EQ(TextOf(edit_), c.text);
    DWORD start = 0, end = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, c.selStart < c.selEnd ? c.selStart : c.selEnd);
    EXPECT_EQ(end, c.selStart < c.selEnd ? c.selEnd : c.selStart);
    EXPECT_EQ(g_changes, 0);
    platform_.PushComposition(u"", 0);
    platform_.PumpUntilIdle();
  }
}

TEST_F(TextInputTest, CommitReplacesTheCompositionAndCancelClearsIt) {
  enum class End { CommitOnly, CommitThenEnd, EndThenCommit, Cancel };
  struct Case {
    const char* name;
    std::u16string text;
    DWORD selStart, selEnd;
    End end;
    std::u16string after;
    int changes;  // EN_CHANGE: one a committed unit
  } cases[] = {
      {"committed, with no word of the end", u"12", 1, 1, End::CommitOnly, u"1仮名2", 2},
      {"committed, then the composition ends", u"12", 1, 1, End::CommitThenEnd, u"1仮名2", 2},
      {"the composition ends, then the commit", u"12", 1, 1, End::EndThenCommit, u"1仮名2", 2},
      {"committed over the selection", u"1234", 1, 3, End::CommitThenEnd, u"1仮名4", 2},
      {"cancelled", u"12", 1, 1, End::Cancel, u"12", 0},
      {"cancelled over the selection", u"1234", 1, 3, End::Cancel, u"1234", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.text, c.selStart, c.selEnd);
    std::vector<uint32_t> before = PixelsOf(edit_);
    platform_.PushComposition(u"かめい", 3);
    platform_.PushComposition(u"仮名", 0, 2);
    if (c.end == End::EndThenCommit) platform_.PushComposition(u"", 0);
    if (c.end != End::Cancel) platform_.PushText(u"仮名");
    if (c.end != End::CommitOnly) platform_.PushComposition(u"", 0);
    platform_.PumpUntilIdle();
    EXPECT_EQ(TextOf(edit_), c.after);
    EXPECT_EQ(g_changes, c.changes);
    // No underline is left: a cancel leaves the field as it was, a commit
    // shows the new text with the caret after what was committed.
    if (c.end == End::Cancel) {
      EXPECT_EQ(PixelsOf(edit_), before);
    } else {
      DWORD start = 0, end = 0;
      SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, c.selStart + 2);
      EXPECT_EQ(end, start);
      ExpectShows(c.after, start, {}, {});
    }
  }
}

TEST_F(TextInputTest, CompositionGoesWithTheFocus) {
  struct Case {
    const char* name;
    HWND next;
    int cancels;  // the host asked to drop its composition
    bool textInput;
  } cases[] = {
      {"to another field: dropped, the text input runs on", other_, 1, true},
      {"to a button: the text input stops, which drops it", button_, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(u"12", 2, 2);
    platform_.PushComposition(u"かな", 2);
    platform_.PumpUntilIdle();
    int cancelled = platform_.screen().CompositionsCancelled();
    Focus(c.next);
    platform_.PumpUntilIdle();
    EXPECT_EQ(platform_.screen().CompositionsCancelled() - cancelled, c.cancels);
    EXPECT_EQ(platform_.screen().TextInput(), c.textInput);
    // Back in the field, nothing of the composition is shown.
    Focus(edit_);
    platform_.PumpUntilIdle();
    ExpectShows(u"12", 2, {}, {});
    EXPECT_EQ(TextOf(edit_), u"12");
  }
}

// ---- Where the field is ------------------------------------------------------

TEST_F(TextInputTest, TheHostHearsWhereTheFocusedFieldIs) {
  Focus(edit_);
  EXPECT_EQ(platform_.screen().TextInputArea(), RectOf(edit_));
  Focus(other_);
  platform_.PumpUntilIdle();
  EXPECT_EQ(platform_.screen().TextInputArea(), RectOf(other_));
  // The field moves while it has the focus (its dialog turned with the
  // screen): the host hears the new place.
  MoveWindow(other_, 20, 150, 90, kEditHeight, TRUE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(platform_.screen().TextInputArea(), RectOf(other_));
  EXPECT_EQ(RectOf(other_).top, RectOf(parent_).top + 150);
  // A field without the focus never moves the area.
  MoveWindow(edit_, 20, 180, 90, kEditHeight, TRUE);
  platform_.PumpUntilIdle();
  EXPECT_EQ(platform_.screen().TextInputArea(), RectOf(other_));
}

// ---- On only while an edit has the focus -------------------------------------

TEST_F(TextInputTest, TextInputRunsOnlyWhileAnEditHasTheFocus) {
  HWND second = nullptr;  // another top-level window, made by a step
  auto tap = [&](HWND w) {
    const gdi::Rect r = RectOf(w);
    platform_.PushTap(r.left + 5, r.top + 5);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool on;
  } steps[] = {
      {"at the start nothing has the focus", [] {}, false},
      {"a field takes the focus", [&] { Focus(edit_); }, true},
      {"a button takes it", [&] { Focus(button_); }, false},
      {"a tap on the field", [&] { tap(edit_); }, true},
      {"on to another field", [&] { Focus(other_); }, true},
      {"the parent window takes it", [&] { Focus(parent_); }, false},
      {"back to a field", [&] { Focus(other_); }, true},
      {"the field is disabled", [&] { user::EnableWindowInternal(user::FromHandle(other_), false); }, false},
      {"enabled, it does not take the focus back",
       [&] { user::EnableWindowInternal(user::FromHandle(other_), true); }, false},
      {"the field again", [&] { Focus(edit_); }, true},
      {"another window comes to the front",
       [&] {
         second = CreateWindowExW(0, u"TextInputParent", u"Second", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
       },
       false},
      {"the first comes back, its focus on itself", [&] { SetForegroundWindow(parent_); }, false},
      {"a tap on the field", [&] { tap(edit_); }, true},
      {"lowered while the field keeps the focus (a dialog's SHIDIF_SIPDOWN)",
       [] { user::SetTextInput(false); }, false},
      {"a tap on the focused field brings it up", [&] { tap(edit_); }, true},
      {"the other window closes while the field has the focus", [&] { DestroyWindow(second); }, true},
      {"the focused field is destroyed", [&] { DestroyWindow(edit_); }, false},
      {"a tap on a field", [&] { tap(other_); }, true},
      {"the window goes with the focus in a field", [&] { DestroyWindow(parent_); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    platform_.PumpUntilIdle();
    EXPECT_EQ(platform_.screen().TextInput(), step.on);
    EXPECT_EQ(user::TextInputOn(), step.on);
  }
}

}  // namespace
