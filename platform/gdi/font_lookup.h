// Fonts looked up through fontconfig: the text engine's main font by
// family, and the font for a character the main font lacks. fontconfig is
// loaded by the first lookup rather than linked, so that a start the font
// cache serves neither maps nor relocates it; this is the only code that
// knows it.
#pragma once

#include <optional>
#include <string>

namespace gdi {

// A face in a font file: the file's path and the face's index in it.
struct FontFile {
  std::string path;
  int index = 0;
};

// What fontconfig in `library` matches for `family` followed by the sans
// serif, for Japanese; with `needed`, only a font that has that character.
// Nothing when the library cannot be loaded (said once on standard error),
// as when no font matches. Safe from any thread.
std::optional<FontFile> MatchFont(const std::string& library, const std::string& family,
                                  std::optional<char32_t> needed);

}  // namespace gdi
