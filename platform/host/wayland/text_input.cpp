#include "host/wayland/text_input.h"

#include <windows.h>

#include <algorithm>

#include "kernel/codepage.h"

namespace host {

namespace {

// The most characters one delete of the input method takes away: the
// most text the protocol lets a client tell it about (4000 bytes), so
// that a wild count cannot flood the queue.
constexpr uint32_t kMostDeleted = 4000;

// The UTF-16 units that the first `bytes` bytes of `utf8` make; an index
// inside a character counts up to that character's end.
int UnitsBefore(std::string_view utf8, int32_t bytes) {
  size_t end = static_cast<size_t>(std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(utf8.size())));
  while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  return static_cast<int>(kernel::ConvertFromUtf8(utf8.substr(0, end)).size());
}

// Surface coordinates of buffer pixels: the rectangle that covers them.
int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }
int CeilDiv(int value, int by) { return -FloorDiv(-value, by); }

}  // namespace

const zwp_text_input_v3_listener TextInput::kListener = {
    &TextInput::Enter,
    &TextInput::Leave,
    &TextInput::PreeditString,
    &TextInput::CommitString,
    &TextInput::DeleteSurroundingText,
    &TextInput::Done,
};

// ---- The objects -----------------------------------------------------------------

void TextInput::SetManager(zwp_text_input_manager_v3* manager) {
  manager_ = manager;
  if (manager_ && seat_ && !object_) Attach(zwp_text_input_manager_v3_get_text_input(manager_, seat_));
}

// A seat that goes takes its text input along: the focus, and with it the
// composition, is gone.
void TextInput::SetSeat(wl_seat* seat) {
  if (seat == seat_) return;
  if (object_) {
    zwp_text_input_v3_destroy(object_);
    object_ = nullptr;
  }
  focused_ = enabled_ = false;
  pending_ = {};
  ClearComposition();
  seat_ = seat;
  if (manager_ && seat_) Attach(zwp_text_input_manager_v3_get_text_input(manager_, seat_));
}

void TextInput::Release() {
  if (object_) zwp_text_input_v3_destroy(object_);
  if (manager_) zwp_text_input_manager_v3_destroy(manager_);
  object_ = nullptr;
  manager_ = nullptr;
  seat_ = nullptr;
  focused_ = enabled_ = false;
}

// A new object counts its commits from 0 and has not the focus yet.
void TextInput::Attach(zwp_text_input_v3* object) {
  object_ = object;
  commits_ = enableCommit_ = 0;
  focused_ = enabled_ = false;
  zwp_text_input_v3_add_listener(object_, &kListener, this);
  send = [object](const TextInputRequest& r) {
    switch (r.kind) {
      case TextInputRequest::Enable: zwp_text_input_v3_enable(object); break;
      case TextInputRequest::Disable: zwp_text_input_v3_disable(object); break;
      case TextInputRequest::SetContentType:
        zwp_text_input_v3_set_content_type(object, ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE,
                                           ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL);
        break;
      case TextInputRequest::SetCursorRectangle:
        zwp_text_input_v3_set_cursor_rectangle(object, r.x, r.y, r.width, r.height);
        break;
      case TextInputRequest::Commit: zwp_text_input_v3_commit(object); break;
    }
  };
}

// ---- The program's side ----------------------------------------------------------

void TextInput::Send(const TextInputRequest& request) {
  if (send) send(request);
}

void TextInput::Commit() {
  Send(TextInputRequest::Commit);
  ++commits_;
}

// An enable resets everything the compositor knew, so the state goes
// along with it in the same commit.
void TextInput::SendEnable() {
  Send(TextInputRequest::Enable);
  Send(TextInputRequest::SetContentType);
  SendCursorRectangle();
  Commit();
  enableCommit_ = commits_;
  enabled_ = true;
}

void TextInput::SendDisable() {
  Send(TextInputRequest::Disable);
  Commit();
  enabled_ = false;
}

// Nothing until both the field and the layout are known: a rectangle
// the compositor once took cannot be taken back to "none".
void TextInput::SendCursorRectangle() {
  if (area_.Empty() || layout_.screen.Empty()) return;
  gdi::Rect onBuffer = layout_.OnWindow(area_);
  TextInputRequest request{TextInputRequest::SetCursorRectangle};
  // Buffer pixels to surface coordinates: times 120, over the scale in
  // 120ths; the rectangle grows to the coordinates it touches.
  const int unit = SurfaceScale::kDenominator, per120 = bufferScale_.per120;
  request.x = FloorDiv(onBuffer.left * unit, per120);
  request.y = FloorDiv(onBuffer.top * unit, per120);
  request.width = CeilDiv(onBuffer.right * unit, per120) - request.x;
  request.height = CeilDiv(onBuffer.bottom * unit, per120) - request.y;
  Send(request);
}

void TextInput::SetEnabled(bool on) {
  wanted_ = on;
  if (on && focused_ && !enabled_) {
    SendEnable();
  } else if (!on && enabled_) {
    ClearComposition();
    SendDisable();
  }
}

void TextInput::SetArea(const gdi::Rect& area) {
  if (area == area_) return;
  area_ = area;
  if (!enabled_ || area_.Empty() || layout_.screen.Empty()) return;
  SendCursorRectangle();
  Commit();
}

void TextInput::SetLayout(const WindowLayout& layout, SurfaceScale bufferScale) {
  if (layout == layout_ && bufferScale == bufferScale_) return;
  layout_ = layout;
  bufferScale_ = bufferScale;
  if (!enabled_ || area_.Empty() || layout_.screen.Empty()) return;
  SendCursorRectangle();
  Commit();
}

// The program has dropped its composition already. An enable alone does
// not reach the input method on every compositor (wlroots takes it for a
// commit while the text input is on), so the text input goes off and on
// again, which resets the input method; what it sent before it saw that
// brings no composition back (see Apply).
void TextInput::CancelComposition() {
  composing_ = false;
  pending_ = {};
  if (!enabled_) return;
  SendDisable();
  SendEnable();
}

// ---- The input method's side -----------------------------------------------------

void TextInput::ShowComposition(const std::string& preedit, int32_t begin, int32_t end) {
  if (preedit.empty()) {
    ClearComposition();
    return;
  }
  Event event{EventType::Composition};
  event.text = kernel::ConvertFromUtf8(preedit);
  if (begin < 0 || end < 0) {
    // A hidden cursor: at the end, as where the text would go on.
    event.cursor = static_cast<int>(event.text.size());
  } else {
    event.cursor = UnitsBefore(preedit, std::min(begin, end));
    event.length = UnitsBefore(preedit, std::max(begin, end)) - event.cursor;
  }
  events_.push_back(std::move(event));
  composing_ = true;
}

void TextInput::ClearComposition() {
  if (!composing_) return;
  events_.push_back(Event{EventType::Composition});
  composing_ = false;
}

void TextInput::PushKey(uint32_t virtualKey) {
  Event down{EventType::KeyDown};
  down.virtualKey = virtualKey;
  events_.push_back(down);
  Event up{EventType::KeyUp};
  up.virtualKey = virtualKey;
  events_.push_back(up);
}

// The focus came to our surface: the text input goes on if an edit wants
// it. Another surface (a popup of ours would be one) is not a field.
void TextInput::Enter(void* data, zwp_text_input_v3*, wl_surface* surface) {
  auto* self = static_cast<TextInput*>(data);
  if (surface != self->surface_) return;
  self->focused_ = true;
  self->enabled_ = false;  // all state is the compositor's to forget at an enter
  if (self->wanted_) self->SendEnable();
}

// The compositor ignores the text input until the focus comes back, and
// what it composed is gone.
void TextInput::Leave(void* data, zwp_text_input_v3*, wl_surface*) {
  auto* self = static_cast<TextInput*>(data);
  self->focused_ = self->enabled_ = false;
  self->pending_ = {};
  self->ClearComposition();
}

void TextInput::PreeditString(void* data, zwp_text_input_v3*, const char* text, int32_t cursorBegin,
                              int32_t cursorEnd) {
  Pending& pending = static_cast<TextInput*>(data)->pending_;
  pending.preedit = text ? text : "";
  pending.cursorBegin = cursorBegin;
  pending.cursorEnd = cursorEnd;
}

void TextInput::CommitString(void* data, zwp_text_input_v3*, const char* text) {
  static_cast<TextInput*>(data)->pending_.commit = text ? text : "";
}

void TextInput::DeleteSurroundingText(void* data, zwp_text_input_v3*, uint32_t beforeLength,
                                      uint32_t afterLength) {
  Pending& pending = static_cast<TextInput*>(data)->pending_;
  pending.deleteBefore = beforeLength;
  pending.deleteAfter = afterLength;
}

void TextInput::Done(void* data, zwp_text_input_v3*, uint32_t serial) {
  static_cast<TextInput*>(data)->Apply(serial);
}

// The done's changes in the protocol's order: the composition gives way
// to the cursor, the text around it is deleted, the committed text goes
// in, and the new composition shows.
//
// The program never tells the input method the text around the cursor
// (its fields are the platform's, and the host sees no text), so an input
// method that deletes counts blind, mostly one byte before the cursor for
// an erase key whatever that character's length. Each byte is taken for
// one character, as Backspace (before) and Delete (after) key presses:
// right for such a key and for any ASCII text. (squeekboard's erase key
// comes as its virtual keyboard's Backspace instead.)
//
// A done whose serial is below the commit of our last enable was sent
// before the compositor saw that enable: its composition is the dropped
// one and does not come back, while its committed text, typed by the
// user, still goes in. After a disable nothing goes in: no field has the
// focus.
void TextInput::Apply(uint32_t serial) {
  Pending pending = std::move(pending_);
  pending_ = {};
  if (!enabled_) return;
  const bool beforeOurEnable = static_cast<int32_t>(serial - enableCommit_) < 0;
  const bool edits = pending.deleteBefore || pending.deleteAfter || !pending.commit.empty();
  if (edits) ClearComposition();
  for (uint32_t i = 0; i < std::min(pending.deleteBefore, kMostDeleted); ++i) PushKey(VK_BACK);
  for (uint32_t i = 0; i < std::min(pending.deleteAfter, kMostDeleted); ++i) PushKey(VK_DELETE);
  for (char16_t unit : kernel::ConvertFromUtf8(pending.commit)) {
    // A line, tab or erase in committed text is that key's press; other
    // control characters type nothing.
    if (unit == u'\n' || unit == u'\r') {
      PushKey(VK_RETURN);
    } else if (unit == u'\t') {
      PushKey(VK_TAB);
    } else if (unit == 8) {
      PushKey(VK_BACK);
    } else if (unit >= 0x20 && unit != 0x7F) {
      Event text{EventType::Text};
      text.unit = unit;
      events_.push_back(text);
    }
  }
  if (beforeOurEnable) pending.preedit.clear();
  ShowComposition(pending.preedit, pending.cursorBegin, pending.cursorEnd);
}

}  // namespace host
