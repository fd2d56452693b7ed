// The text engine on FreeType (the only code that knows it), with its fonts
// found through fontconfig (gdi/font_lookup.h) and the font cache
// (gdi/font_cache.h).
//
// Sections: 1 fixed FreeType settings and font files, 2 rendering a glyph
// into the glyph cache, 3 the faces (main face and per-character
// fallbacks), 4 the engine: font loading, measuring, drawing.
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

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "gdi/font_cache.h"
#include "gdi/font_lookup.h"
#include "kernel/paths.h"
#include "kernel/regular_file.h"

namespace gdi {
namespace {

// ---- 1. Fixed FreeType settings and font files ------------------------------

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

// A font file read through pread rather than mapped. FreeType maps a file
// it opens itself, and the kernel then maps 64 KiB of the file around each
// page it touches, several hundred KiB of a large Japanese font at start;
// read this way the process keeps only the tables FreeType copies out and
// the glyphs it is loading. Only a regular file is a font: a FIFO or a
// device at the name is not used, and is never waited for.
class FontStream {
 public:
  static std::unique_ptr<FontStream> Open(const std::string& file) {
    struct stat info = {};
    const int fd = kernel::OpenRegularFileForReading(file, &info);
    if (fd < 0) return nullptr;
    if (info.st_size <= 0 ||
        static_cast<unsigned long long>(info.st_size) > std::numeric_limits<unsigned long>::max()) {
      close(fd);
      return nullptr;
    }
    auto stream = std::unique_ptr<FontStream>(new FontStream);
    stream->record_.size = static_cast<unsigned long>(info.st_size);
    stream->record_.descriptor.value = fd;
    stream->record_.read = &Read;
    return stream;
  }
  ~FontStream() { close(static_cast<int>(record_.descriptor.value)); }
  FontStream(const FontStream&) = delete;
  FontStream& operator=(const FontStream&) = delete;

  FT_Stream record() { return &record_; }

 private:
  FontStream() = default;

  // FreeType's read: `count` bytes at `offset`, answering how many were
  // read; a count of 0 is a seek, answering 0 when it lands in the file.
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                            unsigned long count) {
    if (count == 0) return offset > stream->size ? 1 : 0;
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
      const ssize_t got = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<unsigned long>(got);
    }
    return done;
  }

  FT_StreamRec record_ = {};
};

// An open face with the stream it reads from, which it outlives: the face
// is declared last so that it is closed first.
struct OpenFont {
  std::unique_ptr<FontStream> stream;
  FacePtr face;
};

// The face in `file`, sized to the 12-px line; no face when it cannot be
// used.
OpenFont OpenFace(FT_Library library, const std::string& file, int index) {
  OpenFont font;
  font.stream = FontStream::Open(file);
  if (!font.stream) return {};
  FT_Open_Args args = {};
  args.flags = FT_OPEN_STREAM;
  args.stream = font.stream->record();
  FT_Face face = nullptr;
  if (FT_Open_Face(library, &args, index, &face) != 0) return {};
  font.face.reset(face);
  if (FT_Set_Pixel_Sizes(face, 0, TextEngine::kPixelHeight) != 0) return {};
  return font;
}

// ---- 2. Rendering a glyph ---------------------------------------------------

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

// Whether a character belongs to the Japanese texts: the CJK punctuation,
// kana, ideographs and full-width forms. The program's texts are Japanese,
// so a font that has none of these shows them as boxes.
bool IsJapanese(char32_t codePoint) {
  return (codePoint >= 0x3000 && codePoint <= 0x30FF) || (codePoint >= 0x3400 && codePoint <= 0x4DBF) ||
         (codePoint >= 0x4E00 && codePoint <= 0x9FFF) || (codePoint >= 0xFF00 && codePoint <= 0xFFEF);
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

// ---- 3. The faces -----------------------------------------------------------

// The FreeType library, the main face and the fallback faces, opened once
// each. The library is declared first so that it is closed last.
struct TextEngine::Fonts {
  LibraryPtr library;
  OpenFont main;
  FontOrigin origin = FontOrigin::kNone;
  std::string fontconfig;                                     // the library that finds the fallbacks
  std::map<std::pair<std::string, int>, OpenFont> fallbacks;  // by file and face index

  FT_Face MainFace() const { return main.face.get(); }

  // The face and glyph index for a character: the main face when it has the
  // character, else the face fontconfig names for it; {null, 0} when no
  // installed font has it.
  std::pair<FT_Face, FT_UInt> FaceFor(char32_t codePoint) {
    if (FT_UInt index = FT_Get_Char_Index(MainFace(), codePoint)) return {MainFace(), index};
    std::optional<FontFile> file = MatchFont(fontconfig, {}, codePoint);
    if (!file) return {nullptr, 0};
    OpenFont& font = fallbacks[{file->path, file->index}];
    if (!font.face) font = OpenFace(library.get(), file->path, file->index);
    FT_Face face = font.face.get();
    if (!face) return {nullptr, 0};
    if (FT_UInt index = FT_Get_Char_Index(face, codePoint)) return {face, index};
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

// ---- 4. The engine ----------------------------------------------------------

TextEngine& TextEngine::Instance() {
  // Never destroyed, so that text drawn while other objects are torn down
  // at exit still finds its engine.
  static TextEngine* engine = new TextEngine();
  return *engine;
}

TextEngine::TextEngine(FontSource source) : source_(std::move(source)) {}

TextEngine::~TextEngine() { FinishBackgroundLoad(); }

// Opens the main face from `file`; null when it cannot be used. Touches
// nothing of the engine, so that it may run on a thread of its own.
std::unique_ptr<TextEngine::Fonts> TextEngine::OpenMainFace(const FontSource& source, const std::string& file,
                                                            int index, FontOrigin origin) {
  auto fonts = std::make_unique<Fonts>();
  fonts->fontconfig = source.fontconfig;
  fonts->library = OpenLibrary();
  if (!fonts->library) return nullptr;
  fonts->main = OpenFace(fonts->library.get(), file, index);
  if (!fonts->main.face) return nullptr;
  fonts->origin = origin;
  return fonts;
}

std::unique_ptr<TextEngine::Fonts> TextEngine::OpenFromCache(const FontSource& source,
                                                             const std::string& cacheFolder,
                                                             const std::string& head) {
  std::optional<FontFile> cached = ReadFontCache(cacheFolder, head);
  if (!cached) return nullptr;
  return OpenMainFace(source, cached->path, cached->index, FontOrigin::kCache);
}

// `head` is taken before the lookup, so that whatever changes during it
// makes the next start look again.
std::unique_ptr<TextEngine::Fonts> TextEngine::OpenByLookup(const FontSource& source,
                                                            const std::string& cacheFolder,
                                                            const std::string& head) {
  std::optional<FontFile> match = MatchFont(source.fontconfig, source.family, std::nullopt);
  if (!match) return nullptr;
  std::unique_ptr<Fonts> fonts = OpenMainFace(source, match->path, match->index, FontOrigin::kLookup);
  if (fonts) WriteFontCache(cacheFolder, head, *match);
  return fonts;
}

std::unique_ptr<TextEngine::Fonts> TextEngine::OpenFonts(const FontSource& source) {
  if (!source.file.empty()) return OpenMainFace(source, source.file, 0, FontOrigin::kFile);
  const std::string folder = kernel::CacheFolder();
  const std::string head = FontCacheHead(source.family);
  if (std::unique_ptr<Fonts> fonts = OpenFromCache(source, folder, head)) return fonts;
  return OpenByLookup(source, folder, head);
}

void TextEngine::StartLoading() {
  if (state_ != FontState::kNotLoaded || loader_.joinable()) return;
  if (!source_.file.empty()) {
    TakeFonts(OpenMainFace(source_, source_.file, 0, FontOrigin::kFile));
    return;
  }
  // The environment is read here, not on the thread, which must not race
  // the main thread's setenv.
  std::string folder = kernel::CacheFolder();
  std::string head = FontCacheHead(source_.family);
  if (std::unique_ptr<Fonts> fonts = OpenFromCache(source_, folder, head)) {
    TakeFonts(std::move(fonts));
    return;
  }
  loader_ = std::thread([this, folder = std::move(folder), head = std::move(head)] {
    loaded_ = OpenByLookup(source_, folder, head);
  });
}

void TextEngine::FinishBackgroundLoad() {
  if (loader_.joinable()) loader_.join();
}

// Opens the main face the first time any text needs it, or takes it from
// the background load; a font that cannot be had is not looked for again.
bool TextEngine::EnsureFont() {
  if (state_ != FontState::kNotLoaded) return state_ == FontState::kLoaded;
  if (loader_.joinable()) {
    loader_.join();
    TakeFonts(std::move(loaded_));
  } else {
    TakeFonts(OpenFonts(source_));
  }
  return state_ == FontState::kLoaded;
}

void TextEngine::TakeFonts(std::unique_ptr<Fonts> fonts) {
  state_ = FontState::kMissing;
  if (!fonts) return;
  const FT_Size_Metrics& metrics = fonts->MainFace()->size->metrics;
  ascent_ = static_cast<int>((metrics.ascender + 63) >> 6);
  descent_ = static_cast<int>((-metrics.descender + 63) >> 6);
  fonts_ = std::move(fonts);
  state_ = FontState::kLoaded;
}

TextEngine::FontOrigin TextEngine::MainFontOrigin() {
  return EnsureFont() ? fonts_->origin : FontOrigin::kNone;
}

bool TextEngine::Available() { return EnsureFont(); }

std::string TextEngine::FamilyName() {
  if (!EnsureFont() || !fonts_->MainFace()->family_name) return {};
  return fonts_->MainFace()->family_name;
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
// with its advance, so that the reader sees something is missing; the
// first Japanese one also says on standard error which font to install.
const TextEngine::Glyph& TextEngine::LoadGlyph(char32_t codePoint) {
  assert(fonts_ && "glyphs are only asked for once the main face is open");
  Glyph& glyph = codePoint < kDirectGlyphs ? directGlyphs_[codePoint] : glyphs_[codePoint];

  auto [face, index] = fonts_->FaceFor(codePoint);
  if (face && Fonts::Render(face, index, ascent_, coverage_, glyph)) {
    ++glyphsRendered_;
    return glyph;
  }
  if (IsJapanese(codePoint) && !toldJapaneseMissing_) {
    std::fprintf(stderr, "tarnel: no font has Japanese characters: install the %s package\n",
                 kDefaultFontPackage);
    toldJapaneseMissing_ = true;
  }
  // The .notdef bitmap is rendered once and shared by every character that
  // falls back to it; when even that fails, such characters are empty.
  if (!notdef_.cached) {
    if (Fonts::Render(fonts_->MainFace(), 0, ascent_, coverage_, notdef_)) ++glyphsRendered_;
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
