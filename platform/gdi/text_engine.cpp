// The text engine on FreeType and fontconfig (the only code that knows them).
//
// Sections: 1 fixed FreeType settings, 2 fontconfig look-ups, 3 rendering a
// glyph into the cache, 4 the faces (main face and per-character
// fallbacks), 5 the engine: font loading, measuring, drawing.
//
// Output is reproducible: the TrueType interpreter version and stem
// darkening are pinned (whatever FREETYPE_PROPERTIES says), outlines are
// always rendered (embedded bitmaps are ignored) to 8-bit grey coverage, and
// every advance is a whole number of pixels, so a glyph's bitmap never
// depends on where it is drawn and one bitmap per code point serves every
// position.
#include "gdi/text_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace gdi {
namespace {

// ---- 1. Fixed FreeType settings ---------------------------------------------

// Native TrueType hinting (interpreter v40: vertical snapping, horizontal
// shapes kept) and whole-pixel hinted advances. With IPAPGothic this gives
// "Tarnel Version 0.7" its 102 px; the auto-hinter would give 103.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP;
constexpr FT_Render_Mode kRenderMode = FT_RENDER_MODE_NORMAL;
// A glyph bitmap larger than this on a 12-px line is broken; it is not drawn.
constexpr unsigned kMaxGlyphSide = 255;
constexpr char32_t kReplacementCharacter = 0xFFFD;

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

LibraryPtr OpenLibrary() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  // These override the environment's FREETYPE_PROPERTIES. A module this
  // FreeType lacks just keeps its own behaviour.
  FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
  FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
  FT_Bool noDarkening = 1;
  FT_Property_Set(library, "cff", "no-stem-darkening", &noDarkening);
  FT_Property_Set(library, "autofitter", "no-stem-darkening", &noDarkening);
  return LibraryPtr(library);
}

// The face in `file`, sized to the 12-px line; null when it cannot be used.
FacePtr OpenFace(FT_Library library, const std::string& file, int index) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) return nullptr;
  FacePtr owned(face);
  if (FT_Set_Pixel_Sizes(face, 0, TextEngine::kPixelHeight) != 0) return nullptr;
  return owned;
}

// ---- 2. fontconfig look-ups -------------------------------------------------

struct PatternCloser {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternCloser>;

struct FontFile {
  std::string path;
  int index = 0;
};

// What fontconfig matches for `family` followed by the sans serif, for
// Japanese; with `needed`, only a font that has that character. The first
// call loads fontconfig's configuration and caches, and has them released
// at exit (fontconfig keeps them where leak checkers cannot see them).
std::optional<FontFile> MatchFont(const std::string& family, std::optional<char32_t> needed) {
  static const bool releaseAtExit = std::atexit(FcFini) == 0;
  (void)releaseAtExit;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  if (!family.empty())
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  if (FcLangSet* languages = FcLangSetCreate()) {
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern.get(), FC_LANG, languages);
    FcLangSetDestroy(languages);
  }
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (needed) {
    FcCharSet* characters = FcCharSetCreate();
    if (!characters) return std::nullopt;
    FcCharSetAddChar(characters, *needed);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);
    FcCharSetDestroy(characters);
  }
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return std::nullopt;
  // fontconfig always answers its best font; it may still lack the character.
  if (needed) {
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, *needed))
      return std::nullopt;
  }
  FcChar8* path = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return std::nullopt;
  FontFile file{reinterpret_cast<const char*>(path), 0};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &file.index);
  return file;
}

// ---- 3. Rendering a glyph ---------------------------------------------------

struct RenderedGlyph {
  int advance = 0;
  int left = 0;
  int top = 0;  // from the top of the text cell
  unsigned width = 0;
  unsigned height = 0;
  uint32_t offset = 0;
};

// Renders glyph `index` of `face` and appends its coverage, row by row
// without padding, to `coverage`. Null when FreeType fails.
std::optional<RenderedGlyph> RenderGlyph(FT_Face face, FT_UInt index, int ascent,
                                         std::vector<uint8_t>& coverage) {
  if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, kRenderMode) != 0) return std::nullopt;

  RenderedGlyph glyph;
  glyph.advance = std::max<int>(0, static_cast<int>((slot->advance.x + 32) >> 6));
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0) return glyph;  // a space
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width > kMaxGlyphSide ||
      bitmap.rows > kMaxGlyphSide || !bitmap.buffer)
    return glyph;  // keeps the advance, draws no ink
  if (coverage.size() + size_t{bitmap.width} * bitmap.rows > std::numeric_limits<uint32_t>::max())
    return glyph;

  glyph.left = slot->bitmap_left;
  glyph.top = ascent - slot->bitmap_top;
  glyph.width = bitmap.width;
  glyph.height = bitmap.rows;
  glyph.offset = static_cast<uint32_t>(coverage.size());
  // A negative pitch means the rows are stored bottom up.
  const ptrdiff_t pitch = bitmap.pitch;
  const uint8_t* row = pitch >= 0 ? bitmap.buffer : bitmap.buffer + (ptrdiff_t{bitmap.rows} - 1) * -pitch;
  for (unsigned y = 0; y < bitmap.rows; ++y, row += pitch)
    coverage.insert(coverage.end(), row, row + bitmap.width);
  return glyph;
}

// The character at text[i], moving i past it; a lone surrogate is U+FFFD.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  const char16_t unit = text[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    const char32_t low = text[i++];
    return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00);
  }
  return kReplacementCharacter;
}

}  // namespace

// ---- 4. The faces -----------------------------------------------------------

// The FreeType library, the main face and the fallback faces, opened once
// each. The library is declared first so that it is closed last.
struct TextEngine::Fonts {
  LibraryPtr library;
  FacePtr main;
  std::map<std::pair<std::string, int>, FacePtr> fallbacks;  // by file and face index

  // The face and glyph index for a character: the main face when it has the
  // character, else the face fontconfig names for it; {null, 0} when no
  // installed font has it.
  std::pair<FT_Face, FT_UInt> FaceFor(char32_t codePoint) {
    if (FT_UInt index = FT_Get_Char_Index(main.get(), codePoint)) return {main.get(), index};
    std::optional<FontFile> file = MatchFont({}, codePoint);
    if (!file) return {nullptr, 0};
    FacePtr& face = fallbacks[{file->path, file->index}];
    if (!face) face = OpenFace(library.get(), file->path, file->index);
    if (!face) return {nullptr, 0};
    if (FT_UInt index = FT_Get_Char_Index(face.get(), codePoint)) return {face.get(), index};
    return {nullptr, 0};
  }

  // Renders glyph `index` of `face` into `glyph`; false (and `glyph`
  // untouched) when FreeType fails.
  static bool Render(FT_Face face, FT_UInt index, int ascent, std::vector<uint8_t>& coverage, Glyph& glyph) {
    std::optional<RenderedGlyph> rendered = RenderGlyph(face, index, ascent, coverage);
    if (!rendered) return false;
    glyph.advance = rendered->advance;
    glyph.left = static_cast<int16_t>(std::clamp(rendered->left, -0x7FFF, 0x7FFF));
    glyph.top = static_cast<int16_t>(std::clamp(rendered->top, -0x7FFF, 0x7FFF));
    glyph.width = static_cast<uint16_t>(rendered->width);
    glyph.height = static_cast<uint16_t>(rendered->height);
    glyph.offset = rendered->offset;
    glyph.cached = true;
    return true;
  }
};

// ---- 5. The engine ----------------------------------------------------------

TextEngine& TextEngine::Instance() {
  // Never destroyed, so that text drawn while other objects are torn down
  // at exit still finds its engine.
  static TextEngine* engine = new TextEngine();
  return *engine;
}

TextEngine::TextEngine(FontSource source) : source_(std::move(source)) {}

TextEngine::~TextEngine() { FinishBackgroundLoad(); }

// Finds and opens the main face: fontconfig's lookup and FreeType's open.
// Touches nothing of the engine, so that it may run on a thread of its own.
std::unique_ptr<TextEngine::Fonts> TextEngine::OpenFonts(const FontSource& source) {
  auto fonts = std::make_unique<Fonts>();
  fonts->library = OpenLibrary();
  if (!fonts->library) return nullptr;
  FontFile file{source.file, 0};
  if (file.path.empty()) {
    std::optional<FontFile> match = MatchFont(source.family, std::nullopt);
    if (!match) return nullptr;
    file = *match;
  }
  fonts->main = OpenFace(fonts->library.get(), file.path, file.index);
  if (!fonts->main) return nullptr;
  return fonts;
}

void TextEngine::LoadInBackground() {
  if (state_ != FontState::kNotLoaded || loader_.joinable()) return;
  loader_ = std::thread([this] { loaded_ = OpenFonts(source_); });
}

void TextEngine::FinishBackgroundLoad() {
  if (loader_.joinable()) loader_.join();
}

// Opens the main face the first time any text needs it, or takes it from
// the background load; a font that cannot be had is not looked for again.
bool TextEngine::EnsureFont() {
  if (state_ != FontState::kNotLoaded) return state_ == FontState::kLoaded;
  std::unique_ptr<Fonts> fonts;
  if (loader_.joinable()) {
    loader_.join();
    fonts = std::move(loaded_);
  } else {
    fonts = OpenFonts(source_);
  }
  state_ = FontState::kMissing;
  if (!fonts) return false;
  const FT_Size_Metrics& metrics = fonts->main->size->metrics;
  ascent_ = static_cast<int>((metrics.ascender + 63) >> 6);
  descent_ = static_cast<int>((-metrics.descender + 63) >> 6);
  fonts_ = std::move(fonts);
  state_ = FontState::kLoaded;
  return true;
}

bool TextEngine::Available() { return EnsureFont(); }

std::string TextEngine::FamilyName() {
  if (!EnsureFont() || !fonts_->main->family_name) return {};
  return fonts_->main->family_name;
}

int TextEngine::Ascent() { return EnsureFont() ? ascent_ : 0; }
int TextEngine::Descent() { return EnsureFont() ? descent_ : 0; }
int TextEngine::LineHeight() { return EnsureFont() ? ascent_ + descent_ : 0; }

// The per-glyph path of every measure and draw: no allocation and no
// FreeType call once a character has been seen.
inline const TextEngine::Glyph& TextEngine::GlyphFor(char32_t codePoint) {
  if (codePoint < kDirectGlyphs) {
    const Glyph& glyph = directGlyphs_[codePoint];
    if (glyph.cached) return glyph;
  } else if (auto it = glyphs_.find(codePoint); it != glyphs_.end()) {
    return it->second;
  }
  return LoadGlyph(codePoint);
}

// Renders a character seen for the first time. One that no installed font
// has, or that fails to render, is drawn as the main face's .notdef box
// with its advance, so that the reader sees something is missing.
const TextEngine::Glyph& TextEngine::LoadGlyph(char32_t codePoint) {
  assert(fonts_ && "glyphs are only asked for once the main face is open");
  Glyph& glyph = codePoint < kDirectGlyphs ? directGlyphs_[codePoint] : glyphs_[codePoint];

  auto [face, index] = fonts_->FaceFor(codePoint);
  if (face && Fonts::Render(face, index, ascent_, coverage_, glyph)) {
    ++glyphsRendered_;
    return glyph;
  }
  // The .notdef bitmap is rendered once and shared by every character that
  // falls back to it; when even that fails, such characters are empty.
  if (!notdef_.cached) {
    if (Fonts::Render(fonts_->main.get(), 0, ascent_, coverage_, notdef_)) ++glyphsRendered_;
    notdef_.cached = true;
  }
  glyph = notdef_;
  return glyph;
}

int TextEngine::MeasureWidth(std::u16string_view text) { return MeasureExtents(text, {}); }

int TextEngine::MeasureExtents(std::u16string_view text, std::span<int> extents) {
  if (text.empty() || !EnsureFont()) {
    std::fill(extents.begin(), extents.begin() + std::min(extents.size(), text.size()), 0);
    return 0;
  }
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t first = i;
    width += GlyphFor(NextCodePoint(text, i)).advance;
    for (size_t k = first; k < i && k < extents.size(); ++k) extents[k] = width;
  }
  return width;
}

void TextEngine::Draw(Framebuffer& fb, int x, int y, std::u16string_view text, uint32_t pixelColor,
                      std::span<const Rect> clip, std::span<const int> advances) {
  if (text.empty()) return;
  const Rect screen = fb.Bounds();
  Rect reach;  // the bounding box of every pixel this call may touch
  for (const Rect& r : clip) reach = Union(reach, Intersect(r, screen));
  if (reach.Empty() || !EnsureFont()) return;

  pixelColor &= 0x00FFFFFF;
  Rect drawn;
  int pen = x;
  for (size_t i = 0; i < text.size();) {
    const size_t first = i;
    const Glyph& glyph = GlyphFor(NextCodePoint(text, i));
    const Rect box{pen + glyph.left, y + glyph.top, pen + glyph.left + glyph.width,
                   y + glyph.top + glyph.height};
    if (advances.empty()) {
      pen += glyph.advance;
    } else {
      for (size_t k = first; k < i && k < advances.size(); ++k) pen += advances[k];
    }
    if (Intersect(box, reach).Empty()) continue;
    for (const Rect& r : clip) {
      const Rect part = Intersect(Intersect(box, r), screen);
      if (part.Empty()) continue;
      BlendGlyph(fb, glyph, box.left, box.top, part, pixelColor);
      drawn = Union(drawn, part);
    }
  }
  fb.MarkDirty(drawn);
}

namespace {

// dst + (src - dst) * coverage / 255 in each channel.
uint32_t BlendPixel(uint32_t source, uint32_t under, int a) {
  const int sr = static_cast<int>(source >> 16 & 0xFF);
  const int sg = static_cast<int>(source >> 8 & 0xFF);
  const int sb = static_cast<int>(source & 0xFF);
  const int dr = static_cast<int>(under >> 16 & 0xFF);
  const int dg = static_cast<int>(under >> 8 & 0xFF);
  const int db = static_cast<int>(under & 0xFF);
  return static_cast<uint32_t>(dr + (sr - dr) * a / 255) << 16 |
         static_cast<uint32_t>(dg + (sg - dg) * a / 255) << 8 |
         static_cast<uint32_t>(db + (sb - db) * a / 255);
}

}  // namespace

TextEngine::BlendTable& TextEngine::BlendTableFor(uint32_t color, uint32_t under) {
  for (BlendTable& table : blendTables_)
    if (table.color == color && table.under == under) return table;
  BlendTable& table = blendTables_[nextBlendTable_];
  nextBlendTable_ = (nextBlendTable_ + 1) % kBlendTables;
  table.color = color;
  table.under = under;
  table.blended.fill(BlendTable::kUnset);
  return table;
}

// Blends the part of a glyph placed at (left, top) that lies in `part`:
// dst += (src - dst) * coverage / 255 in each channel. The colour under
// the first edge pixel picks the table of ready blends for the call.
void TextEngine::BlendGlyph(Framebuffer& fb, const Glyph& glyph, int left, int top, const Rect& part,
                            uint32_t pixelColor) {
  BlendTable* table = nullptr;
  const uint8_t* source = coverage_.data() + glyph.offset + (part.left - left);
  for (int y = part.top; y < part.bottom; ++y) {
    const uint8_t* src = source + static_cast<size_t>(y - top) * glyph.width;
    uint32_t* dst = fb.Row(y) + part.left;
    for (int n = part.Width(); n > 0; --n, ++src, ++dst) {
      const int a = *src;
      if (a == 0) continue;
      if (a == 255) {
        *dst = pixelColor;
        continue;
      }
      const uint32_t d = *dst;
      if (!table) table = &BlendTableFor(pixelColor, d);
      if (d != table->under) {
        *dst = BlendPixel(pixelColor, d, a);
        continue;
      }
      uint32_t& blended = table->blended[a];
      if (blended == BlendTable::kUnset) blended = BlendPixel(pixelColor, d, a);
      *dst = blended;
    }
  }
}

}  // namespace gdi
