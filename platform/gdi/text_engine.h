// The text engine: one proportional Japanese sans serif, 12 px high,
// anti-aliased, measured and drawn into the framebuffer. The font is found
// through fontconfig (gdi/font_lookup.h, loaded only then), whose answer is
// kept in the user's cache folder for the next start while it holds
// (gdi/font_cache.h); the font is opened at StartLoading, else at the first
// text measured or drawn. Characters the font lacks come from a fallback
// face found per character; when no font has a Japanese one, the engine
// says once on standard error which package to install.
// Rendered glyphs are cached by code point, so a repaint renders nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gdi/framebuffer.h"
#include "gdi/rect.h"

namespace gdi {

class TextEngine {
 public:
  // fontconfig, loaded for the first lookup of a main font or a fallback.
  static constexpr const char* kFontconfigLibrary = "libfontconfig.so.1";
  // Where the main font comes from: a family asked of fontconfig (for
  // Japanese, with the Japanese sans serif behind it when the family is
  // missing), or, when `file` is set, that font file alone; `fontconfig`
  // names the library the lookups load.
  struct FontSource {
    std::string family;
    std::string file;
    std::string fontconfig = kFontconfigLibrary;
  };
  static constexpr const char* kDefaultFamily = "IPAPGothic";
  // The Debian package that installs the default family, named to the user
  // when no font is found or none has the Japanese characters.
  static constexpr const char* kDefaultFontPackage = "fonts-ipafont-gothic";
  static constexpr int kPixelHeight = 12;

  // The process-wide engine for the default family.
  static TextEngine& Instance();

  explicit TextEngine(FontSource source = {kDefaultFamily, {}, kFontconfigLibrary});
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // How the main face was found: the named file, the font the cache named,
  // or a fontconfig lookup (which then rewrote the cache); kNone without a
  // font.
  enum class FontOrigin { kNone, kFile, kCache, kLookup };

  // Opens the font at once when that needs no lookup (a named file, or a
  // cache that still holds), on the calling thread. Otherwise starts the
  // lookup on a thread of its own, so that it runs beside the rest of the
  // program's start; the first text then waits for it. Nothing else of the
  // engine may be used from another thread meanwhile.
  void StartLoading();
  // Waits for a background load to end (before the process exits).
  void FinishBackgroundLoad();

  // False when no font could be found or opened: then every measure is 0
  // and drawing draws nothing.
  bool Available();
  // The main face's family name ("" without a font).
  std::string FamilyName();
  FontOrigin MainFontOrigin();

  // The text cell: with the cell's top at y the baseline is at y + Ascent();
  // the cell is Ascent() + Descent() = LineHeight() rows tall.
  int Ascent();
  int Descent();
  int LineHeight();

  // Width in pixels of UTF-16 text. A surrogate pair is one character; a
  // lone surrogate is measured and drawn as U+FFFD.
  int MeasureWidth(std::u16string_view text);
  // Also writes, for each UTF-16 unit i that fits in `extents`, the width of
  // the text up to and including the character that unit belongs to (both
  // units of a surrogate pair get the width through the pair). Answers the
  // whole width.
  int MeasureExtents(std::u16string_view text, std::span<int> extents);

  // Draws the text with the left end of its baseline at (x, y + Ascent()),
  // each glyph's coverage blended in `pixelColor` (0x00RRGGBB) over the
  // pixels already there, only inside the union of the disjoint `clip`
  // rectangles and the framebuffer. Marks what it drew dirty. With
  // `advances` (one entry per UTF-16 unit) the pen moves by those instead of
  // the glyphs' own advances; a surrogate pair moves by the sum of its two.
  void Draw(Framebuffer& fb, int x, int y, std::u16string_view text, uint32_t pixelColor,
            std::span<const Rect> clip, std::span<const int> advances = {});

  // How many glyph bitmaps were rendered so far (a warm cache renders none).
  size_t GlyphsRendered() const { return glyphsRendered_; }

 private:
  // One rendered glyph: its coverage bitmap lies at (pen + left, cellTop +
  // top), `width` x `height` bytes from `offset` in coverage_.
  struct Glyph {
    int32_t advance = 0;
    int16_t left = 0;
    int16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t offset = 0;
    bool cached = false;
  };
  struct Fonts;  // the FreeType and fontconfig side, touched only on a miss
  static constexpr char32_t kDirectGlyphs = 128;

  static std::unique_ptr<Fonts> OpenMainFace(const FontSource& source, const std::string& file, int index,
                                             FontOrigin origin);
  // The font the cache in `cacheFolder` names while its answer holds:
  // while the cache begins with `head`, the stamps of what fontconfig's
  // answer depends on as they are now (taken once a start, since they cost
  // a walk of the font folders).
  static std::unique_ptr<Fonts> OpenFromCache(const FontSource& source, const std::string& cacheFolder,
                                              const std::string& head);
  // Asks fontconfig, and keeps its answer with `head` (the stamps of what
  // it depends on) in the cache in `cacheFolder`.
  static std::unique_ptr<Fonts> OpenByLookup(const FontSource& source, const std::string& cacheFolder,
                                             const std::string& head);
  static std::unique_ptr<Fonts> OpenFonts(const FontSource& source);
  bool EnsureFont();
  void TakeFonts(std::unique_ptr<Fonts> fonts);
  const Glyph& GlyphFor(char32_t codePoint);
  const Glyph& LoadGlyph(char32_t codePoint);
  void BlendGlyph(Framebuffer& fb, const Glyph& glyph, int left, int top, const Rect& part,
                  uint32_t pixelColor);

  // The blends of one text colour over one background colour by coverage,
  // each worked out when first needed: most edge pixels of a text land on
  // its plain background, and the grid draws in two backgrounds.
  struct BlendTable {
    static constexpr uint32_t kUnset = 0xFFFFFFFF;  // no pixel has a top byte
    uint32_t color = kUnset;
    uint32_t under = kUnset;
    std::array<uint32_t, 256> blended{};
  };
  static constexpr size_t kBlendTables = 4;
  BlendTable& BlendTableFor(uint32_t color, uint32_t under);

  enum class FontState { kNotLoaded, kLoaded, kMissing };

  FontSource source_;
  FontState state_ = FontState::kNotLoaded;
  std::unique_ptr<Fonts> fonts_;
  std::thread loader_;             // the background load, while it runs
  std::unique_ptr<Fonts> loaded_;  // what it found, taken by EnsureFont
  int ascent_ = 0;
  int descent_ = 0;
  std::array<Glyph, kDirectGlyphs> directGlyphs_{};
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph notdef_;  // the main face's box for characters no font has
  std::vector<uint8_t> coverage_;
  size_t glyphsRendered_ = 0;
  bool toldJapaneseMissing_ = false;  // the line about a font for Japanese is written
  std::array<BlendTable, kBlendTables> blendTables_;
  size_t nextBlendTable_ = 0;  // the one the next new pair of colours takes
};

}  // namespace gdi
