// The Wayland screen's text input: tables of the program's calls and the
// compositor's text-input events fed to the listeners as they are, and
// what comes out in order: the requests to the compositor (">") and the
// host events for the program ("<"), a step's requests before its
// events. The device screen stands at scale 3 from (0, 240) on a 720 x
// 1440 buffer at buffer scale 2, so the field at device pixels (10, 100)-
// (110, 120) is the surface rectangle (15, 270) of 150 x 30.
#include "host/wayland/text_input.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kernel/codepage.h"

namespace {

using host::Event;
using host::EventType;
using host::TextInput;
using host::TextInputRequest;

constexpr gdi::Rect kField{10, 100, 110, 120};
// Each edge goes through scale 3 and is then halved for the buffer scale: x is 10 * 3 / 2 = 15, y
// is (240 + 100 * 3) / 2 = 270, the width 100 * 3 / 2 = 150 and the height 20 * 3 / 2 = 30.
constexpr const char* kFieldOnSurface = "> rect(15,270,150,30)";

// The width decides the scale, 720 / 240 = 3 against 1440 / 320 = 4, and the 480 rows left over
// are split into margins of 240.
host::WindowLayout PanelLayout() { return host::FitScreen(240, 320, 720, 1440); }

// One call into the text input, from the program's side or the compositor's. The kind selects
// which of the other fields the runner reads; their defaults let a table line stop after the last
// field its step needs.
struct Step {
  enum Kind {
    Focus,       // an edit has the focus: SetTextInput(true)
    Unfocus,     // none has: SetTextInput(false)
    Area,        // SetTextInputArea(rect)
    Landscape,   // the screen turned: the landscape screen's layout
    Cancel,      // CancelComposition()
    Enter,       // the text input's focus comes to our surface
    EnterOther,  // ... to a surface not ours
    Leave,
    Preedit,      // preedit_string(text, a, b)
    NullPreedit,  // preedit_string(NULL, 0, 0)
    Commit,       // commit_string(text)
    Delete,       // delete_surrounding_text(a, b)
    Done,         // done with the serial of the commits sent so far
    DoneAt,       // done(a)
  } kind;
  std::string text = {};
  // For Preedit the cursor's begin and end as byte offsets into the UTF-8 text, for Delete the
  // byte counts before and after the cursor, for DoneAt the serial in a alone.
  int a = 0, b = 0;
  gdi::Rect rect = {};
};

std::string Describe(const TextInputRequest& r) {
  switch (r.kind) {
    case TextInputRequest::Enable: return "> enable";
    case TextInputRequest::Disable: return "> disable";
    case TextInputRequest::SetContentType: return "> content";
    case TextInputRequest::SetCursorRectangle:
      return "> rect(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
             "," + std::to_string(r.height) + ")";
    case TextInputRequest::Commit: return "> commit";
  }
  // A kind without a name still leaves a line in the log, so an unexpected request fails the
  // comparison instead of vanishing.
  return "?";
}

// Names just the keys the tables expect; another key shows as "?" and so fails its case.
const char* KeyName(uint32_t virtualKey) {
  switch (virtualKey) {
    case VK_BACK: return "Back";
    case VK_DELETE: return "Delete";
    case VK_RETURN: return "Return";
    case VK_TAB: return "Tab";
    default: return "?";
  }
}

// The events as lines: a run of Text units is one text(...), a key's
// down and up one key(...).
void Describe(std::deque<Event>& events, std::vector<std::string>& log) {
  // Units are gathered as UTF-16 and converted when the run ends, since half of a surrogate pair
  // cannot be converted to UTF-8 by itself.
  std::u16string text;
  auto flushText = [&] {
    if (!text.empty()) log.push_back("< text(" + kernel::ConvertToUtf8(text) + ")");
    text.clear();
  };
  // Goes by index because a key line looks at the following event as well and uses up both.
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.type == EventType::Text) {
      text += e.unit;
      continue;
    }
    // The pending text goes out before the line of the event that ended the run, which keeps the
    // log in queue order.
    flushText();
    if (e.type == EventType::Composition) {
      log.push_back("< comp(" + kernel::ConvertToUtf8(e.text) + "," + std::to_string(e.cursor) + "," +
                    std::to_string(e.length) + ")");
    } else if (e.type == EventType::KeyDown && i + 1 < events.size() &&
               events[i + 1].type == EventType::KeyUp && events[i + 1].virtualKey == e.virtualKey) {
      log.push_back(std::string("< key(") + KeyName(e.virtualKey) + ")");
      // Skips the KeyUp that the line above already covers.
      ++i;
    } else {
      // A KeyDown without its matching KeyUp right behind it also lands here, as a bare number
      // that matches no expected line.
      log.push_back("< event " + std::to_string(static_cast<int>(e.type)));
    }
  }
  flushText();
  // Empties the queue, so the next step's lines show what that step added and nothing older.
  events.clear();
}

struct Case {
  const char* name;
  bool startEnabled;  // the field has the focus and the text input is on (one commit sent)
  std::vector<Step> steps;
  // The complete log expected after the start-up lines; an empty one means the steps must cause
  // neither requests nor events.
  std::vector<std::string> log;
};

// Each case drives a new TextInput through its steps and compares the whole log, so order, repeats
// and extra lines all count.
TEST(WaylandTextInput, ProgramCallsAndInputMethodEventsGiveRequestsAndEvents) {
  // The full sequence that turns the text input on. The commit stands last because the compositor
  // applies the requests before it only then.
  const std::vector<std::string> kEnable = {"> enable", "> content", kFieldOnSurface, "> commit"};
  // Preedit cursors come as bytes and leave as a start and a length in UTF-16 units: bytes 3 to 6
  // of two three-byte kanji give (1,1), byte 4 behind a four-byte character gives 2, and the
  // backwards pair 2, 0 gives (0,2). In landscape the scale is 720 / 320 = 2 from (40, 480), so
  // the field at (20, 40) lands at x (40 + 40) / 2 = 40 and y (480 + 80) / 2 = 280.
  const Case cases[] = {
      {"the enable waits for the text input's focus on our surface, with the field",
       false,
       {{Step::Area, "", 0, 0, kField}, {Step::Focus}, {Step::EnterOther}, {Step::Enter}},
       kEnable},
      {"the focus comes first, the field after",
       false,
       {{Step::Enter}, {Step::Area, "", 0, 0, kField}, {Step::Focus}},
       kEnable},
      {"no edit, no enable", false, {{Step::Area, "", 0, 0, kField}, {Step::Enter}}, {}},
      {"preedit then commit",
       true,
       {{Step::Preedit, "Zo", 2, 2},
        {Step::Done},
        {Step::Preedit, "Zo\xC3\xAB", 4, 4},
        {Step::Done},
        {Step::NullPreedit},
        {Step::Commit, "Zo\xC3\xAB"},
        {Step::Done}},
       {"< comp(Zo,2,0)", "< comp(Zo\xC3\xAB,3,0)", "< comp(,0,0)", "< text(Zo\xC3\xAB)"}},
      {"a preedit cleared without a commit",
       true,
       {{Step::Preedit, "ab", 0, 2}, {Step::Done}, {Step::Done}},
       {"< comp(ab,0,2)", "< comp(,0,0)"}},
      {"a commit without preedit", true, {{Step::Commit, "x"}, {Step::Done}}, {"< text(x)"}},
      {"nothing applies before the done", true, {{Step::Preedit, "ab", 1, 1}, {Step::Commit, "x"}}, {}},
      {"a commit, then a new preedit in the same done",
       true,
       {{Step::Preedit, "a", 1, 1},
        {Step::Done},
        {Step::Commit, "A"},
        {Step::Preedit, "b", 1, 1},
        {Step::Done}},
       {"< comp(a,1,0)", "< comp(,0,0)", "< text(A)", "< comp(b,1,0)"}},
      {"the preedit's cursor in UTF-16 units",
       true,
       {{Step::Preedit, "\xE6\x97\xA5\xE6\x9C\xAC", 3, 6},  // two kanji: the second selected
        {Step::Done},
        {Step::Preedit,
         "\xF0\x9F\x98\x80"
         "a",
         4, 4},  // after a character beyond the BMP
        {Step::Done},
        {Step::Preedit, "ab", -1, -1},  // hidden: at the end
        {Step::Done},
        {Step::Preedit, "ab", 2, 0},  // backwards
        {Step::Done}},
       {"< comp(\xE6\x97\xA5\xE6\x9C\xAC,1,1)",
        "< comp(\xF0\x9F\x98\x80"
        "a,2,0)",
        "< comp(ab,2,0)", "< comp(ab,0,2)"}},
      {"a delete before the commit: one key a byte, before as Back, after as Delete",
       true,
       {{Step::Delete, "", 2, 1}, {Step::Commit, "\xC3\xA9"}, {Step::Done}},
       {"< key(Back)", "< key(Back)", "< key(Delete)", "< text(\xC3\xA9)"}},
      {"committed line ends and tabs are their keys, other control characters nothing",
       true,
       {{Step::Commit, "a\nb\tc\x01"}, {Step::Done}},
       {"< text(a)", "< key(Return)", "< text(b)", "< key(Tab)", "< text(c)"}},
      {"the field moves and the screen turns: the rectangle follows, once a change",
       true,
       {{Step::Area, "", 0, 0, kField}, {Step::Area, "", 0, 0, {20, 40, 120, 60}}, {Step::Landscape}},
       {"> rect(30,180,150,30)", "> commit", "> rect(40,280,100,20)", "> commit"}},
      {"the focus leaves the field: the composition goes, disable and commit, nothing more goes in",
       true,
       {{Step::Preedit, "ab", 2, 2},
        {Step::Done},
        {Step::Unfocus},
        {Step::Commit, "late"},
        {Step::Done},
        {Step::Unfocus},
        {Step::Cancel}},
       {"< comp(ab,2,0)", "> disable", "> commit", "< comp(,0,0)"}},
      {"the focus comes back to a field: enabled again with the field",
       true,
       {{Step::Unfocus}, {Step::Focus}},
       {"> disable", "> commit", "> enable", "> content", kFieldOnSurface, "> commit"}},
      {"the text input's focus leaves the surface: no requests until it comes back",
       true,
       {{Step::Preedit, "ab", 2, 2},
        {Step::Done},
        {Step::Leave},
        {Step::Commit, "late"},
        {Step::Done},
        {Step::Area, "", 0, 0, {20, 40, 120, 60}},
        {Step::Unfocus},
        {Step::Focus},
        {Step::Enter}},
       {"< comp(ab,2,0)", "< comp(,0,0)", "> enable", "> content", "> rect(30,180,150,30)", "> commit"}},
      {"a cancelled composition: off and on again; a done sent before that brings no composition back, "
       "but its text",
       true,
       {{Step::Preedit, "ab", 2, 2},
        {Step::Done},
        {Step::Cancel},
        {Step::Preedit, "abc", 3, 3},
        {Step::Commit, "x"},
        {Step::DoneAt, "", 1},
        {Step::Preedit, "d", 1, 1},
        {Step::DoneAt, "", 3}},
       {"< comp(ab,2,0)", "> disable", "> commit", "> enable", "> content", kFieldOnSurface, "> commit",
        "< text(x)", "< comp(d,1,0)"}},
      {"a done whose serial is behind a rectangle's commit still applies",
       true,
       {{Step::Area, "", 0, 0, {20, 40, 120, 60}}, {Step::Preedit, "ab", 1, 1}, {Step::DoneAt, "", 1}},
       {"> rect(30,180,150,30)", "> commit", "< comp(ab,1,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is declared before the TextInput that fills it, so it is also destroyed after it.
    std::deque<Event> events;
    TextInput input(events);
    std::vector<std::string> log;
    // Stands for the protocol's serial: a done event carries the number of commit requests the
    // compositor has received.
    int commits = 0;
    // Requests are logged at once, inside the call that makes them, while events wait in the queue
    // until the step is over. That is why "> disable" precedes "< comp(,0,0)" within one step,
    // whichever was produced first.
    input.send = [&](const TextInputRequest& r) {
      log.push_back(Describe(r));
      commits += r.kind == TextInputRequest::Commit;
    };
    // The addresses of two ints serve as surfaces. No compositor is connected, so these pointers
    // are good for telling one surface from another and must not be followed.
    int ours = 0, other = 0;
    auto* surface = reinterpret_cast<wl_surface*>(&ours);
    input.SetSurface(surface);
    // The 2 is the buffer scale, which takes window pixels to surface units.
    input.SetLayout(PanelLayout(), 2);
    // The listener's functions are called directly, with the TextInput as the user data and no
    // protocol object.
    const zwp_text_input_v3_listener& l = TextInput::kListener;
    auto run = [&](const Step& s) {
      switch (s.kind) {
        case Step::Focus: input.SetEnabled(true); break;
        case Step::Unfocus: input.SetEnabled(false); break;
        case Step::Area: input.SetArea(s.rect); break;
        // Only the device's sides are swapped; the window stays 720 x 1440, as when a program
        // turns its screen on a panel that does not turn.
        case Step::Landscape: input.SetLayout(host::FitScreen(320, 240, 720, 1440), 2); break;
        case Step::Cancel: input.CancelComposition(); break;
        case Step::Enter: l.enter(&input, nullptr, surface); break;
        case Step::EnterOther: l.enter(&input, nullptr, reinterpret_cast<wl_surface*>(&other)); break;
        case Step::Leave: l.leave(&input, nullptr, surface); break;
        case Step::Preedit: l.preedit_string(&input, nullptr, s.text.c_str(), s.a, s.b); break;
        // Needs a kind of its own because c_str() never gives a null pointer, and null is how the
        // protocol says there is no preedit.
        case Step::NullPreedit: l.preedit_string(&input, nullptr, nullptr, 0, 0); break;
        case Step::Commit: l.commit_string(&input, nullptr, s.text.c_str()); break;
        case Step::Delete:
          l.delete_surrounding_text(&input, nullptr, static_cast<uint32_t>(s.a), static_cast<uint32_t>(s.b));
          break;
        // Always the current serial, since commits counts what this TextInput has sent up to now.
        case Step::Done: l.done(&input, nullptr, static_cast<uint32_t>(commits)); break;
        // Plays a compositor that lags behind. After start-up the count is 1; a cancel commits
        // twice and makes it 3, so done(1) was sent before the cancel and its preedit is dropped
        // while its text goes in, and done(3) applies in full. A mere rectangle commit makes it 2,
        // yet done(1) still applies its preedit.
        case Step::DoneAt: l.done(&input, nullptr, static_cast<uint32_t>(s.a)); break;
      }
      Describe(events, log);
    };
    // Runs the start-up through the same steps a table would use. The log is cleared afterwards
    // but the commit count stays at 1, which the DoneAt serials in the tables rely on.
    if (c.startEnabled) {
      for (const Step& s : std::vector<Step>{{Step::Area, "", 0, 0, kField}, {Step::Focus}, {Step::Enter}})
        run(s);
      // Ends the whole test when it fails, since the later steps mean nothing without an enabled
      // text input.
      ASSERT_EQ(log, kEnable);
      log.clear();
    }
    for (const Step& s : c.steps) run(s);
    EXPECT_EQ(log, c.log);
  }
}

// A wild count from the input method deletes no more than the most text
// a client may tell it about, and cannot flood the queue.
TEST(WaylandTextInput, ADeleteStopsAtTheLongestSurroundingText) {
  std::deque<Event> events;
  TextInput input(events);
  int ours = 0;
  auto* surface = reinterpret_cast<wl_surface*>(&ours);
  input.SetSurface(surface);
  input.SetEnabled(true);
  TextInput::kListener.enter(&input, nullptr, surface);
  // The count before the cursor is far too large and the one after it small, which shows that the
  // limit cuts the first and leaves the second as it is.
  TextInput::kListener.delete_surrounding_text(&input, nullptr, UINT32_MAX, 3);
  // The delete waits for this done, like the preedit and commit strings do.
  TextInput::kListener.done(&input, nullptr, 1);
  int backs = 0, deletes = 0;
  for (const Event& e : events) {
    // Counts KeyDown alone, so a pressed and released key counts once.
    backs += e.type == EventType::KeyDown && e.virtualKey == VK_BACK;
    deletes += e.type == EventType::KeyDown && e.virtualKey == VK_DELETE;
  }
  EXPECT_EQ(backs, 4000);
  EXPECT_EQ(deletes, 3);
  // Down and up for each of the 4003 keys, 8006 events in all; the exact size also rules out
  // events of another kind.
  EXPECT_EQ(events.size(), 2u * (4000 + 3));
}

}  // namespace
