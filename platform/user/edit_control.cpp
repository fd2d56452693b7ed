// The single-line edit control. Its text is the window's title; beside it
// the control keeps the caret, the anchor where the selection starts, the
// limit in UTF-16 units and how far the text is scrolled. Typed text comes
// as WM_CHAR (from the host's text input, which runs while an edit has the
// focus), the caret keys as WM_KEYDOWN, the stylus places the caret and
// drags a selection. A surrogate pair is one character for every move and
// every deletion. The caret is steady: nothing here wakes an idle program.
// While an input method composes, its text is shown underlined in place of
// the selection, without being part of the text until it is committed.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/text_engine.h"
#include "gdi/fill.h"
#include "user/control_drawing.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/message_queue.h"

namespace user {

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr size_t kLargestLimit = 0x7FFFFFFE;  // what a limit of 0 asks for
constexpr int kPadding = 2;                   // between the frame and the text

struct EditState : WindowData {
  size_t caret = 0;
  size_t anchor = 0;  // the selection runs between the anchor and the caret
  size_t limit = kDefaultLimit;
  // Text pixels left of the text area's left edge; negative while a short
  // ES_RIGHT text sits against the right edge.
  int scroll = 0;
  char16_t pendingHigh = 0;  // a typed high surrogate waiting for its low half
  bool focused = false;      // between WM_SETFOCUS and WM_KILLFOCUS
  Composition composition;   // the input method's, while it composes here
};

EditState& StateOf(Window* edit) { return ControlState<EditState>(edit); }

// ---- Text positions --------------------------------------------------------

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool InsidePair(std::u16string_view text, size_t position) {
  return position > 0 && position < text.size() && IsHighSurrogate(text[position - 1]) &&
         IsLowSurrogate(text[position]);
}

size_t NextBoundary(std::u16string_view text, size_t position) {
  if (position >= text.size()) return text.size();
  return InsidePair(text, position + 1) ? position + 2 : position + 1;
}

size_t PreviousBoundary(std::u16string_view text, size_t position) {
  if (position == 0) return 0;
  return InsidePair(text, position - 1) ? position - 2 : position - 1;
}

// A position from outside (EM_SETSEL) within the text and never between
// the halves of a pair.
size_t ToBoundary(std::u16string_view text, size_t position) {
  position = std::min(position, text.size());
  return InsidePair(text, position) ? position - 1 : position;
}

struct Selection {
  size_t start;
  size_t end;
  bool Empty() const { return start == end; }
};

Selection SelectionOf(const EditState& state) {
  return {std::min(state.caret, state.anchor), std::max(state.caret, state.anchor)};
}

// The x of every position from the text's left end: offsets[i] is where a
// caret before unit i stands, offsets[size] the text's width.
std::vector<int> CaretOffsets(std::u16string_view text) {
  std::vector<int> offsets(text.size() + 1, 0);
  gdi::TextEngine::Instance().MeasureExtents(text, std::span<int>(offsets).subspan(1));
  return offsets;
}

// ---- What the line shows ------------------------------------------------------

// The text as the line shows it: while a composition is in progress, with
// the composition in place of the selection and the caret at its cursor;
// otherwise the text itself.
struct ShownLine {
  std::u16string text;
  size_t caret = 0;
  size_t compositionStart = 0;  // the composition's units in `text`
  size_t compositionEnd = 0;
  size_t clauseStart = 0;  // the part the input method works on
  size_t clauseEnd = 0;
  bool Composing() const { return compositionEnd > compositionStart; }
};

ShownLine ShownLineOf(Window* edit) {
  const EditState& state = StateOf(edit);
  ShownLine line;
  line.text = edit->title;
  line.caret = state.caret;
  const Composition& composition = state.composition;
  if (composition.text.empty()) return line;
  Selection selection = SelectionOf(state);
  line.text.replace(selection.start, selection.end - selection.start, composition.text);
  line.compositionStart = selection.start;
  line.compositionEnd = selection.start + composition.text.size();
  line.caret = line.clauseStart = selection.start + composition.cursor;
  line.clauseEnd = line.clauseStart + composition.length;
  return line;
}

// ---- Layout ------------------------------------------------------------------

int BorderOf(const Window* edit) { return (edit->style & WS_BORDER) ? 1 : 0; }

// Where text may stand, in client x: inside the border and the padding.
struct TextArea {
  int left;
  int right;
  int Width() const { return right - left; }
};

TextArea TextAreaOf(const Window* edit) {
  int inset = BorderOf(edit) + kPadding;
  return {inset, edit->rect.Width() - inset};
}

int TextTop(const Window* edit) {
  return (edit->rect.Height() - gdi::TextEngine::Instance().LineHeight()) / 2;
}

// FIXME: ES_CENTER is drawn as ES_LEFT; no dialog of the program asks for it.
bool AlignedRight(const Window* edit) { return (edit->style & ES_RIGHT) != 0; }

// Text that fits stands still: at the left, or with ES_RIGHT its end at the
// right. Longer text shows its start (its end with ES_RIGHT), unless
// ES_AUTOHSCROLL lets it scroll so that the caret stays in view; the caret
// column may stand on the first pixel of the right padding.
void KeepCaretVisible(Window* edit) {
  EditState& state = StateOf(edit);
  ShownLine line = ShownLineOf(edit);
  std::vector<int> offsets = CaretOffsets(line.text);
  int width = offsets.back();
  int area = TextAreaOf(edit).Width();
  if (width <= area || !(edit->style & ES_AUTOHSCROLL)) {
    state.scroll = AlignedRight(edit) ? width - area : 0;
    return;
  }
  int caretX = offsets[line.caret];
  if (caretX < state.scroll) state.scroll = caretX;
  if (caretX > state.scroll + area) state.scroll = caretX - area;
  state.scroll = std::clamp(state.scroll, 0, width - area);
}

int TextOrigin(Window* edit) { return TextAreaOf(edit).left - StateOf(edit).scroll; }

// The character boundary nearest to a client x; the earlier one on a tie.
size_t PositionAt(Window* edit, int x) {
  std::u16string_view text = edit->title;
  std::vector<int> offsets = CaretOffsets(text);
  int textX = x - TextOrigin(edit);
  size_t best = 0;
  for (size_t p = 0; p < text.size();) {
    p = NextBoundary(text, p);
    if (std::abs(offsets[p] - textX) < std::abs(offsets[best] - textX)) best = p;
  }
  return best;
}

// ---- Painting ----------------------------------------------------------------

constexpr int kClauseUnderline = 2;  // the clause being converted: a thicker line

// A composition is underlined across its width, the clause the input
// method converts twice as thick, along the bottom rows of the line.
void UnderlineComposition(HDC dc, const ShownLine& line, std::span<const int> offsets, int origin, int bottom,
                          const RECT& inside) {
  auto underline = [&](size_t start, size_t end, int thickness) {
    RECT band{origin + offsets[start], bottom - thickness, origin + offsets[end], bottom};
    gdi::FillSolid(dc, Intersect(band, inside), kControlText);
  };
  underline(line.compositionStart, line.compositionEnd, 1);
  if (line.clauseEnd > line.clauseStart) underline(line.clauseStart, line.clauseEnd, kClauseUnderline);
}

// Without the focus neither the caret nor the selection shows. While the
// edit has the focus the host hears where it is, so that the input
// method's candidates stand beside the field (painting follows every
// move of the field, its own or its dialog's).
void PaintEdit(Window* edit) {
  KeepCaretVisible(edit);  // the control may have changed size since the caret moved
  EditState& state = StateOf(edit);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(edit->handle, &paint);
  RECT client = ClientRectOf(edit);
  gdi::FillSolid(dc, client, kControlFace);
  bool focused = FocusWindow() == edit;
  int frame = 0;
  if (edit->style & WS_BORDER) {
    // The focus mark is the frame itself, twice as thick and in the focus colour.
    frame = focused ? 2 : 1;
    DrawFrame(dc, client, frame, focused ? kFocusColor : kControlBorder);
  }
  RECT inside = Inset(client, frame);
  if (focused) SetTextInputArea(edit->rect);

  ShownLine line = ShownLineOf(edit);
  const std::u16string& text = line.text;
  std::vector<int> offsets = CaretOffsets(text);
  int origin = TextOrigin(edit);
  int top = TextTop(edit);
  int lineHeight = gdi::TextEngine::Instance().LineHeight();
  auto drawText = [&](COLORREF color, const RECT& clip) {
    SetTextColor(dc, color);
    ExtTextOutW(dc, origin, top, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  };
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  drawText(edit->enabled ? kControlText : kDisabledText, inside);
  if (focused && line.Composing()) {
    UnderlineComposition(dc, line, offsets, origin, top + lineHeight, inside);
  } else if (focused) {
    // The selected part is drawn again over its band, so that its glyphs
    // stand exactly where the rest of the line puts them.
    Selection selection = SelectionOf(state);
    if (!selection.Empty()) {
      RECT band = Intersect(
          {origin + offsets[selection.start], top, origin + offsets[selection.end], top + lineHeight},
          inside);
      gdi::FillSolid(dc, band, kFocusColor);
      if (band.right > band.left) drawText(kOnFocusText, band);
    }
  }
  if (focused) {
    int caretX = origin + offsets[line.caret];
    gdi::FillSolid(dc, Intersect({caretX, top, caretX + 1, top + lineHeight}, inside), kControlText);
  }
  EndPaint(edit->handle, &paint);
}

// ---- Changes -----------------------------------------------------------------

// After a change of caret or text: scroll to the caret and repaint.
void CaretMoved(Window* edit) {
  KeepCaretVisible(edit);
  Repaint(edit);
}

// Puts `insert` in place of the units from `start` to `end`, with the caret
// and no selection after it.
void Replace(Window* edit, size_t start, size_t end, std::u16string_view insert) {
  std::u16string text = edit->title;
  text.replace(start, end - start, insert);
  SetWindowTitle(edit, text);
  EditState& state = StateOf(edit);
  state.caret = state.anchor = start + insert.size();
  CaretMoved(edit);
}

void DeleteRange(Window* edit, size_t start, size_t end) {
  if (start == end) return;
  Replace(edit, start, end, {});
  NotifyParent(edit->handle, EN_CHANGE);
}

// How much of `typed` may replace the selection: what the limit leaves room
// for, cut at a character boundary, and without ES_AUTOHSCROLL only as much
// as still fits the text area.
size_t FittingUnits(Window* edit, Selection selection, std::u16string_view typed) {
  const std::u16string& text = edit->title;
  size_t kept = text.size() - (selection.end - selection.start);
  size_t room = kept < StateOf(edit).limit ? StateOf(edit).limit - kept : 0;
  size_t count = 0;
  while (count < typed.size() && NextBoundary(typed, count) <= room) count = NextBoundary(typed, count);
  if (edit->style & ES_AUTOHSCROLL) return count;
  int area = TextAreaOf(edit).Width();
  gdi::TextEngine& engine = gdi::TextEngine::Instance();
  for (; count > 0; count = PreviousBoundary(typed, count)) {
    std::u16string result = text;
    result.replace(selection.start, selection.end - selection.start, typed.substr(0, count));
    if (engine.MeasureWidth(result) <= area) break;
  }
  return count;
}

// Typed text replaces the selection. What does not fit is refused, and the
// parent hears EN_MAXTEXT; when nothing fits nothing changes at all.
void InsertTyped(Window* edit, std::u16string_view typed) {
  HWND handle = edit->handle;
  Selection selection = SelectionOf(StateOf(edit));
  size_t count = FittingUnits(edit, selection, typed);
  if (count > 0) Replace(edit, selection.start, selection.end, typed.substr(0, count));
  if (count < typed.size() && !NotifyParent(handle, EN_MAXTEXT)) return;
  if (count > 0) NotifyParent(handle, EN_CHANGE);
}

void OnBackspace(Window* edit) {
  EditState& state = StateOf(edit);
  Selection selection = SelectionOf(state);
  if (selection.Empty()) selection.start = PreviousBoundary(edit->title, state.caret);
  DeleteRange(edit, selection.start, selection.end);
}

void OnDelete(Window* edit) {
  EditState& state = StateOf(edit);
  Selection selection = SelectionOf(state);
  if (selection.Empty()) selection.end = NextBoundary(edit->title, state.caret);
  DeleteRange(edit, selection.start, selection.end);
}

// Backspace and the characters from U+0020 up; other control characters
// are not text. A high surrogate waits for its low half, so that a pair
// goes in (or is refused) as one character. A character that comes while
// a composition shows is its commit (input methods take every key while
// they compose), so the composition makes room for it, whichever of the
// commit and the composition's end the host sends first.
void OnChar(Window* edit, char16_t unit) {
  EditState& state = StateOf(edit);
  if (!state.composition.text.empty()) {
    state.composition = {};
    CaretMoved(edit);
  }
  char16_t high = state.pendingHigh;
  state.pendingHigh = 0;
  if (unit == 8) {
    OnBackspace(edit);
    return;
  }
  if (unit < 0x20) return;
  if (IsHighSurrogate(unit)) {
    state.pendingHigh = unit;
    return;
  }
  if ((edit->style & ES_NUMBER) && (unit < u'0' || unit > u'9')) return;
  if (high && IsLowSurrogate(unit)) {
    char16_t pair[] = {high, unit};
    InsertTyped(edit, std::u16string_view(pair, 2));
  } else {
    InsertTyped(edit, std::u16string_view(&unit, 1));
  }
}

// The caret keys; with Shift down they move the caret alone and so extend
// the selection. Without Shift, Left and Right first collapse a selection
// to its own edge.
void OnKeyDown(Window* edit, WPARAM key) {
  EditState& state = StateOf(edit);
  const std::u16string& text = edit->title;
  bool shift = KeyIsDown(VK_SHIFT);
  Selection selection = SelectionOf(state);
  switch (key) {
    case VK_LEFT:
      state.caret = !shift && !selection.Empty() ? selection.start : PreviousBoundary(text, state.caret);
      break;
    case VK_RIGHT:
      state.caret = !shift && !selection.Empty() ? selection.end : NextBoundary(text, state.caret);
      break;
    case VK_HOME: state.caret = 0; break;
    case VK_END: state.caret = text.size(); break;
    case VK_DELETE: OnDelete(edit); return;
    default: return;
  }
  if (!shift) state.anchor = state.caret;
  CaretMoved(edit);
}

// EM_SETSEL as the platform reads it: a start of -1 drops the selection
// and leaves the caret; an end of -1 or past the text is the text's end.
// The anchor goes to the start and the caret to the end, so a start past
// the end selects with the caret at the front.
void SetSelection(Window* edit, int start, int end) {
  EditState& state = StateOf(edit);
  const std::u16string& text = edit->title;
  if (start < 0) {
    state.anchor = state.caret;
  } else {
    state.anchor = ToBoundary(text, static_cast<size_t>(start));
    state.caret = end < 0 ? text.size() : ToBoundary(text, static_cast<size_t>(end));
  }
  CaretMoved(edit);
}

LRESULT GetSelection(Window* edit, WPARAM startOut, LPARAM endOut) {
  Selection selection = SelectionOf(StateOf(edit));
  if (auto* start = reinterpret_cast<DWORD*>(startOut)) *start = static_cast<DWORD>(selection.start);
  if (auto* end = reinterpret_cast<DWORD*>(endOut)) *end = static_cast<DWORD>(selection.end);
  return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(selection.start, selection.end)));
}

// The input method's composition as it now stands; the text itself does
// not change, so the parent hears nothing.
void OnComposition(Window* edit, const Composition& composition) {
  EditState& state = StateOf(edit);
  if (composition.text.empty() && state.composition.text.empty()) return;
  state.composition = composition;
  CaretMoved(edit);
}

// ---- Focus and the stylus ----------------------------------------------------

// The edit that has the focus runs the host's text input (an on-screen
// keyboard on a device), told first where the field is. When the focus
// goes on to another edit the text input stays on, so that the keyboard
// does not go down and up again; a composition in progress is dropped
// here and in the host, so that it does not go on in the next field.
// FIXME: an input method that commits what it composed when it is reset
// (rather than dropping it) puts that text in the next field.
void OnFocusChange(Window* edit, bool gained, HWND other) {
  EditState& state = StateOf(edit);
  state.focused = gained;
  if (!gained && CaptureWindow() == edit) SetCaptureInternal(nullptr);
  const Window* next = gained ? nullptr : FromHandle(other);
  bool toAnotherEdit = next && next->windowClass && next->windowClass->name == kEditClass;
  if (!gained && !state.composition.text.empty()) {
    state.composition = {};
    if (toAnotherEdit) CancelComposition();  // stopping the text input drops it otherwise
  }
  if (gained) SetTextInputArea(edit->rect);
  if (!toAnotherEdit) SetTextInput(gained);
  Repaint(edit);
  NotifyParent(edit->handle, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

// A tap on the field that has the focus brings the text input up again
// after a dialog lowered it (SHIDIF_SIPDOWN), as a phone's field does.
void OnPenDown(Window* edit, LPARAM lParam) {
  HWND handle = edit->handle;
  if (FocusWindow() != edit) {
    SetFocusInternal(edit);
    edit = FromHandle(handle);
    if (!edit) return;
  }
  if (FocusWindow() == edit && !TextInputOn()) {
    SetTextInputArea(edit->rect);
    SetTextInput(true);
  }
  EditState& state = StateOf(edit);
  state.caret = state.anchor = PositionAt(edit, static_cast<SHORT>(LOWORD(lParam)));
  SetCaptureInternal(edit);
  CaretMoved(edit);
}

void OnPenMove(Window* edit, LPARAM lParam) {
  if (CaptureWindow() != edit) return;
  EditState& state = StateOf(edit);
  size_t caret = PositionAt(edit, static_cast<SHORT>(LOWORD(lParam)));
  if (caret == state.caret) return;
  state.caret = caret;
  CaretMoved(edit);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* edit = FromHandle(handle);
  if (!edit) return 0;
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_PAINT: PaintEdit(edit); return 0;
    case WM_CHAR: OnChar(edit, static_cast<char16_t>(wParam)); return 0;
    case WM_KEYDOWN: OnKeyDown(edit, wParam); return 0;
    case kCompositionMessage:
      if (lParam) OnComposition(edit, *reinterpret_cast<const Composition*>(lParam));
      return 0;
    case WM_LBUTTONDOWN: OnPenDown(edit, lParam); return 0;
    case WM_MOUSEMOVE: OnPenMove(edit, lParam); return 0;
    case WM_LBUTTONUP:
      if (CaptureWindow() == edit) SetCaptureInternal(nullptr);
      return 0;
    case WM_SETFOCUS: OnFocusChange(edit, true, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_KILLFOCUS: OnFocusChange(edit, false, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case EM_SETSEL: SetSelection(edit, static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case EM_GETSEL: return GetSelection(edit, wParam, lParam);
    // The limit never cuts the text already there.
    case EM_LIMITTEXT: StateOf(edit).limit = wParam ? static_cast<size_t>(wParam) : kLargestLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(StateOf(edit).limit);
    case WM_SETTEXT: {
      LRESULT result = ControlDefaultProc(edit, message, wParam, lParam);
      EditState& state = StateOf(edit);
      state.caret = state.anchor = 0;
      state.pendingHigh = 0;
      CaretMoved(edit);
      NotifyParent(handle, EN_CHANGE);
      return result;
    }
    default: return ControlDefaultProc(edit, message, wParam, lParam);
  }
}

}  // namespace user
