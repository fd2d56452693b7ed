// The font cache: fontconfig's answer for the main family, kept in the
// user's cache folder ($XDG_CACHE_HOME/tarnel/font-cache), so that a start
// where nothing changed opens the font file at once instead of loading
// fontconfig's configuration (most of a lookup's cost). The answer holds
// while the font file keeps its size and modification time and every file
// and folder fontconfig's answer depends on keeps its own; any other cache
// (missing, damaged, another version, not a regular file) is ignored and
// rewritten after a lookup.
#pragma once

#include <optional>
#include <string>

#include "gdi/font_lookup.h"

namespace gdi {

// The cache's first lines for `family`: they must be the same, byte for
// byte, for its answer to hold. They hold the stamps of what fontconfig's
// answer depends on as it is now, which cost a walk of the font folders,
// so a start takes them once. Reads the environment: call it from the
// thread that may change it.
std::string FontCacheHead(const std::string& family);

// The font the cache in `folder` names when its answer still holds for
// `head`; nothing for a cache that is missing or damaged, or a font that
// went.
std::optional<FontFile> ReadFontCache(const std::string& folder, const std::string& head);

// Keeps fontconfig's answer `font` with `head` in the cache in `folder`,
// as a new file moved over the old one so that a reader sees the old cache
// or the new, never half of one. A cache that cannot be written only costs
// the next start a lookup: it is skipped with one line on standard error,
// and its new file removed.
void WriteFontCache(const std::string& folder, const std::string& head, const FontFile& font);

}  // namespace gdi
