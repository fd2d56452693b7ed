/*
 * Converts the text to UTF-16 first, then walks it from its start to turn SDL's character counts
 * into unit offsets.
 */
#include "host/sdl/text_editing.h"

#include "kernel/codepage.h"

namespace host {

namespace {

// The UTF-16 units that the first `characters` characters of `text` take.
int UnitsOf(std::u16string_view text, int32_t characters) {
  size_t unit = 0;
  for (int32_t n = 0; n < characters && unit < text.size(); ++n) {
    // A high surrogate at the very end counts as one unit, so the result never passes the text's
    // size.
    bool pair = unit + 1 < text.size() && text[unit] >= 0xD800 && text[unit] <= 0xDBFF;
    unit += pair ? 2 : 1;
  }
  return static_cast<int>(unit);
}

}  // namespace

Event CompositionFromSdl(std::string_view utf8, int32_t start, int32_t length) {
  Event event{EventType::Composition};
  event.text = kernel::ConvertFromUtf8(utf8);
  event.cursor = start < 0 ? static_cast<int>(event.text.size()) : UnitsOf(event.text, start);
  // The end is also counted from the text's start: with a surrogate pair second, start 1 and
  // length 1 give 3 - 1 = 2.
  event.length = start >= 0 && length > 0 ? UnitsOf(event.text, start + length) - event.cursor : 0;
  return event;
}

}  // namespace host
