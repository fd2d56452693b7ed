#include "tests/monkey/event_stream.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace monkey {

namespace {

// The weights of the single actions and the gestures, per mille of the
// actions chosen afresh (a gesture's later steps are not chosen again).
enum class Pick : uint8_t {
  Arrow,
  Return,
  Escape,
  Digit,
  LeftSoftKey,
  RightSoftKey,
  Tab,
  Rotate,
  Letter,
  SpaceOrBack,
  EditKey,
  About,
  AnyKey,
  Text,
  Composition,
  Tap,
  LongPress,
  Drag,
  Close,
  Expose,
  SaveAs,
  MenuItem,
  Exit,
};

struct Weight {
  Pick pick;
  uint32_t weight;
};

constexpr Weight kWeights[] = {
    {Pick::Arrow, 120},      {Pick::Return, 70},       {Pick::Escape, 45},      {Pick::Digit, 60},
    {Pick::LeftSoftKey, 60}, {Pick::RightSoftKey, 55}, {Pick::Tab, 30},         {Pick::Rotate, 15},
    {Pick::Letter, 20},      {Pick::SpaceOrBack, 15},  {Pick::EditKey, 10},     {Pick::About, 15},
    {Pick::AnyKey, 20},      {Pick::Text, 50},         {Pick::Composition, 20}, {Pick::Tap, 200},
    {Pick::LongPress, 30},   {Pick::Drag, 30},         {Pick::Close, 5},        {Pick::Expose, 3},
    {Pick::SaveAs, 25},      {Pick::MenuItem, 45},     {Pick::Exit, 7},
};

constexpr uint32_t TotalWeight() {
  uint32_t total = 0;
  for (const Weight& w : kWeights) total += w.weight;
  return total;
}

// Typed text comes from these sets: names as people type them, Japanese,
// and units an input method or a paste may bring that a field must bear.
// No slash: a typed absolute path would save outside the run's folder.
const char16_t kAscii[] =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_\"'()!?#%&=+;:@[]{}~\\";
const char16_t kJapanese[] =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのアイウエオカキクケコ山田鈴木佐藤高橋名前保存終了ー、"
    u"。「」";
const char16_t kOdd[] = {
    0x0301, 0x200B, 0x200D, 0xFEFF, 0xFFFD, 0xFFFF, 0x00A0, 0x3000, 0x202E, 0x0009,
    0x000A, 0x000D, 0x0001, 0x001F, 0x007F, 0x00E9, 0x0416, 0xFF21, 0xD800, 0xDFFF,
};
// Whole names for Save As: a few that come back, so that saving over a
// file happens, and some that the dialog refuses or the disk cannot take.
const char16_t* const kSaveNames[] = {
    u"round",    u"round1",   u"round2.txt", u"スコア",     u"スコア.csv", u"名前 付き",
    u".hidden",  u"a,b\"c",   u"x.",         u"..",         u" ",          u"Untitled",
    u"TEXT.TXT", u"sub/none", u"~",          u"\U0001F3CC", u"a\u200Bb",   u"\xD800",
};

}  // namespace

uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Action EventStream::Next() {
  if (pending_.empty()) return RandomAction();
  Action action = pending_.front();
  pending_.pop_front();
  return action;
}

void EventStream::QueueKey(uint32_t virtualKey, bool control, bool shift) {
  Action a;
  a.kind = Kind::Key;
  a.virtualKey = virtualKey;
  a.control = control;
  a.shift = shift;
  Queue(a);
}

// The answer to whatever question may be open: the default button, Escape,
// the next button by Tab or an arrow, Space on the focused one, or a tap
// where a box's buttons may be.
void EventStream::QueueAnswer() {
  switch (random_.Below(7)) {
    case 0:
    case 1: QueueKey(VK_RETURN); break;
    case 2: QueueKey(VK_ESCAPE); break;
    case 3:
      QueueKey(VK_TAB);
      QueueKey(VK_RETURN);
      break;
    case 4:
      QueueKey(VK_RIGHT);
      QueueKey(VK_SPACE);
      break;
    case 5: QueueKey(VK_SPACE); break;
    default: {
      Action tap;
      tap.kind = Kind::Tap;
      tap.x = random_.Between(20, 220);
      tap.y = random_.Between(140, 230);
      Queue(tap);
      break;
    }
  }
}

// File, Save As, a name typed over the offered one (or the offered one
// kept, or the field emptied), Save, and an answer to the question that
// may follow (a file of that name exists, the name is refused).
void EventStream::QueueSaveAs() {
  QueueKey(VK_F1);
  QueueKey(VK_DOWN);
  QueueKey(VK_RETURN);
  uint32_t how = random_.Below(10);
  if (how == 0) {
    QueueKey(VK_BACK);
  } else if (how < 8) {
    Action name;
    name.kind = Kind::Text;
    name.text = kSaveNames[random_.Below(static_cast<uint32_t>(std::size(kSaveNames)))];
    if (random_.OneIn(4)) name.text += RandomText(3);
    Queue(name);
  }
  if (random_.OneIn(3)) {
    Action tap;  // the Save soft key, by the stylus
    tap.kind = Kind::Tap;
    tap.x = random_.Between(5, 110);
    tap.y = random_.Between(297, 317);
    Queue(tap);
  } else {
    QueueKey(VK_F1);
  }
  QueueAnswer();
}

// A menu's item, by keys (the soft key, the highlight moved, Return) or by
// the stylus (the soft key, then a tap where the items stand).
void EventStream::QueueMenuItem() {
  bool left = random_.OneIn(3);
  QueueKey(left ? VK_F1 : VK_F2);
  if (random_.OneIn(3)) {
    Action tap;
    tap.kind = Kind::Tap;
    tap.x = left ? random_.Between(2, 90) : random_.Between(150, 237);
    tap.y = random_.Between(214, 292);
    Queue(tap);
  } else {
    int downs = random_.Between(0, 3);
    for (int i = 0; i < downs; ++i) QueueKey(VK_DOWN);
    QueueKey(VK_RETURN);
  }
  if (random_.OneIn(2)) QueueAnswer();
}

// Ctrl+Q and the answer to the exit question; after Yes the Save dialog's
// Save, and its question's answer.
void EventStream::QueueExit() {
  QueueKey('Q', true);
  QueueAnswer();
  if (random_.OneIn(2)) {
    QueueKey(VK_F1);
    QueueAnswer();
  }
}

std::u16string EventStream::RandomText(int most) {
  std::u16string text;
  int count = random_.Between(1, most);
  for (int i = 0; i < count; ++i) {
    uint32_t set = random_.Below(10);
    if (set < 5) {
      text += kAscii[random_.Below(static_cast<uint32_t>(std::size(kAscii) - 1))];
    } else if (set < 8) {
      text += kJapanese[random_.Below(static_cast<uint32_t>(std::size(kJapanese) - 1))];
    } else if (set < 9) {
      text += kOdd[random_.Below(static_cast<uint32_t>(std::size(kOdd)))];
    } else {
      text += u"\U0001F600";  // a pair of surrogates
    }
  }
  return text;
}

// A point anywhere, or where something is: the grid's cells, the soft-key
// bar, the title bar's ok button, the popups' items.
Action EventStream::RandomTap(Kind kind) {
  Action a;
  a.kind = kind;
  switch (random_.Below(10)) {
    case 0:
    case 1:
    case 2:
      a.x = random_.Between(10, 229);
      a.y = random_.Between(48, 262);
      break;
    case 3:
      a.x = random_.Between(0, 239);
      a.y = random_.Between(294, 319);
      break;
    case 4:
      a.x = random_.Between(0, 239);
      a.y = random_.Between(0, 25);
      if (random_.OneIn(2)) a.x = random_.Between(214, 239);
      break;
    case 5:
      a.x = random_.Between(0, 239);
      a.y = random_.Between(200, 293);
      break;
    default:
      a.x = random_.Between(0, kStreamWidth - 1);
      a.y = random_.Between(0, kStreamHeight - 1);
      break;
  }
  return a;
}

Action EventStream::RandomAction() {
  uint32_t roll = random_.Below(TotalWeight());
  Pick pick = Pick::Tap;
  for (const Weight& w : kWeights) {
    if (roll < w.weight) {
      pick = w.pick;
      break;
    }
    roll -= w.weight;
  }
  Action a;
  a.kind = Kind::Key;
  switch (pick) {
    case Pick::Arrow: a.virtualKey = VK_LEFT + random_.Below(4); break;
    case Pick::Return: a.virtualKey = VK_RETURN; break;
    case Pick::Escape: a.virtualKey = VK_ESCAPE; break;
    case Pick::Digit: a.virtualKey = '0' + random_.Below(10); break;
    case Pick::LeftSoftKey: a.virtualKey = VK_F1; break;
    case Pick::RightSoftKey: a.virtualKey = VK_F2; break;
    case Pick::Tab:
      a.virtualKey = VK_TAB;
      a.shift = random_.OneIn(3);
      break;
    case Pick::Rotate: a.virtualKey = VK_F9; break;
    case Pick::Letter:
      a.virtualKey = 'A' + random_.Below(26);
      a.shift = random_.OneIn(4);
      a.control = random_.OneIn(8);
      break;
    case Pick::SpaceOrBack: a.virtualKey = random_.OneIn(2) ? VK_SPACE : VK_BACK; break;
    case Pick::EditKey: {
      const uint32_t keys[] = {VK_HOME, VK_END, VK_DELETE};
      a.virtualKey = keys[random_.Below(3)];
      a.shift = random_.OneIn(3);
      break;
    }
    case Pick::About:
      a.virtualKey = 'A';
      a.control = true;
      break;
    case Pick::AnyKey:
      a.virtualKey = random_.Between(1, 255);
      a.control = random_.OneIn(4);
      a.shift = random_.OneIn(4);
      break;
    case Pick::Text:
      a.kind = Kind::Text;
      a.text = RandomText(6);
      break;
    case Pick::Composition:
      a.kind = Kind::Composition;
      if (!random_.OneIn(4)) a.text = RandomText(5);
      a.cursor = random_.Between(-1, static_cast<int>(a.text.size()) + 1);
      a.length = random_.OneIn(2) ? 0 : random_.Between(-1, static_cast<int>(a.text.size()) + 1);
      break;
    case Pick::Tap: a = RandomTap(Kind::Tap); break;
    case Pick::LongPress:
      a = RandomTap(Kind::LongPress);
      a.holdMs = static_cast<uint32_t>(random_.Between(400, 2500));
      break;
    case Pick::Drag: {
      a = RandomTap(Kind::Drag);
      Action end = RandomTap(Kind::Drag);
      a.x2 =
          random_.OneIn(2) ? end.x : std::min(kStreamWidth - 1, std::max(0, a.x + random_.Between(-30, 30)));
      a.y2 =
          random_.OneIn(2) ? end.y : std::min(kStreamHeight - 1, std::max(0, a.y + random_.Between(-30, 30)));
      a.moves = random_.Between(1, 6);
      break;
    }
    case Pick::Close: a.kind = Kind::Close; break;
    case Pick::Expose: a.kind = Kind::Expose; break;
    case Pick::SaveAs: QueueSaveAs(); return Next();
    case Pick::MenuItem: QueueMenuItem(); return Next();
    case Pick::Exit: QueueExit(); return Next();
  }
  return a;
}

std::string KeyName(uint32_t virtualKey) {
  struct Name {
    uint32_t key;
    const char* name;
  };
  const Name names[] = {
      {VK_BACK, "VK_BACK"},       {VK_TAB, "VK_TAB"},       {VK_RETURN, "VK_RETURN"}, {VK_SHIFT, "VK_SHIFT"},
      {VK_CONTROL, "VK_CONTROL"}, {VK_ESCAPE, "VK_ESCAPE"}, {VK_SPACE, "VK_SPACE"},   {VK_END, "VK_END"},
      {VK_HOME, "VK_HOME"},       {VK_LEFT, "VK_LEFT"},     {VK_UP, "VK_UP"},         {VK_RIGHT, "VK_RIGHT"},
      {VK_DOWN, "VK_DOWN"},       {VK_DELETE, "VK_DELETE"}, {VK_F1, "VK_F1"},         {VK_F2, "VK_F2"},
      {VK_F9, "VK_F9"},
  };
  for (const Name& n : names)
    if (n.key == virtualKey) return n.name;
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
    return std::string(1, static_cast<char>(virtualKey));
  char text[16];
  std::snprintf(text, sizeof text, "VK 0x%02X", virtualKey);
  return text;
}

namespace {

// Printable ASCII as it is, everything else as U+XXXX.
std::string Quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\') {
      out += static_cast<char>(unit);
    } else {
      char code[12];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(unit));
      out += code;
    }
  }
  return out + "\"";
}

}  // namespace

std::string Describe(const Action& a) {
  char line[160];
  switch (a.kind) {
    case Kind::Key:
      return std::string("key ") + (a.control ? "Ctrl+" : "") + (a.shift ? "Shift+" : "") +
             KeyName(a.virtualKey);
    case Kind::Text: return "text " + Quoted(a.text);
    case Kind::Composition:
      std::snprintf(line, sizeof line, " cursor %d length %d", a.cursor, a.length);
      return "composition " + Quoted(a.text) + line;
    case Kind::Tap: std::snprintf(line, sizeof line, "tap (%d,%d)", a.x, a.y); return line;
    case Kind::LongPress:
      std::snprintf(line, sizeof line, "long press (%d,%d) %u ms", a.x, a.y, a.holdMs);
      return line;
    case Kind::Drag:
      std::snprintf(line, sizeof line, "drag (%d,%d) to (%d,%d) in %d moves", a.x, a.y, a.x2, a.y2, a.moves);
      return line;
    case Kind::Close: return "close from outside";
    case Kind::Expose: return "expose";
  }
  return "?";
}

}  // namespace monkey
