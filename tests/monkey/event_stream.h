// The monkey's stream of user actions: a pure function of its seed, so that
// any prefix of it plays again exactly. It knows nothing of the program's
// state; it is weighted so that every dialog, popup and message box opens
// and closes often: the soft keys and the keys the dialogs take come often,
// and a few fixed gestures (Save As with a name, the exit question, the
// menus' items) come as runs of ordinary actions followed by a random
// answer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace monkey {

// A small generator of our own (SplitMix64), so that the stream is the same
// with every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // A number from 0 to bound - 1.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1)));
  }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

enum class Kind : uint8_t {
  Key,          // a key pressed and released, with Ctrl and Shift held around it
  Text,         // typed text, a Text event a unit
  Composition,  // the input method's composition as it stands (empty: ended)
  Tap,          // down and up at one point
  LongPress,    // down, held for holdMs, up
  Drag,         // down, `moves` moves along a line, up at its end
  Close,        // the close from outside (the window's close button)
  Expose,       // the host lost its picture
};

// One user action. Points are in a portrait screen's pixels, 240 x 320; the
// driver scales them to the screen as it is when the action is sent, so
// that a tap on the soft-key bar stays on it when the screen has turned.
struct Action {
  Kind kind = Kind::Key;
  uint32_t virtualKey = 0;
  bool control = false;
  bool shift = false;
  std::u16string text;
  int cursor = 0;
  int length = 0;
  int x = 0;
  int y = 0;
  int x2 = 0;
  int y2 = 0;
  int moves = 0;
  uint32_t holdMs = 0;
};

inline constexpr int kStreamWidth = 240;
inline constexpr int kStreamHeight = 320;

class EventStream {
 public:
  explicit EventStream(uint64_t seed) : random_(seed) {}
  Action Next();

 private:
  void Queue(const Action& action) { pending_.push_back(action); }
  void QueueKey(uint32_t virtualKey, bool control = false, bool shift = false);
  void QueueAnswer();
  void QueueSaveAs();
  void QueueMenuItem();
  void QueueExit();
  Action RandomAction();
  Action RandomTap(Kind kind);
  std::u16string RandomText(int most);

  Random random_;
  std::deque<Action> pending_;  // the rest of a gesture
};

// One line for a listing: "key VK_RETURN", "tap (120,48)", "text \"ab\"".
std::string Describe(const Action& action);
// The name of a virtual key ("VK_RETURN", "Q", "VK 0x5B").
std::string KeyName(uint32_t virtualKey);

}  // namespace monkey
