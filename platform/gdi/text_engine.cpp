// The text engine on FreeType and fontconfig (the only code that knows them).
//
// Sections: 1 fixed FreeType settings, 2 fontconfig look-ups, 3 the font
// cache (fontconfig's last answer, kept between starts), 4 rendering a
// glyph into the glyph cache, 5 the faces (main face and per-character
// fallbacks), 6 the engine: font loading, measuring, drawing.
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

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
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

// A font file read through pread rather than mapped. FreeType maps a file
// it opens itself, and the kernel then maps 64 KiB of the file around each
// page it touches, several hundred KiB of a large Japanese font at start;
// read this way the process keeps only the tables FreeType copies out and
// the glyphs it is loading.
class FontStream {
 public:
  static std::unique_ptr<FontStream> Open(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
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

// ---- 2. fontconfig look-ups -------------------------------------------------

// fontconfig is loaded by the first lookup, not linked, so that a start
// the font cache serves neither maps nor relocates it. These are the
// functions the lookups use, named as fontconfig names them.
// clang-format off
#define TARNEL_FONTCONFIG_FUNCTIONS(X) \
  X(FcFini)                            \
  X(FcPatternCreate)                   \
  X(FcPatternDestroy)                  \
  X(FcPatternAddString)                \
  X(FcPatternAddBool)                  \
  X(FcPatternAddLangSet)               \
  X(FcPatternAddCharSet)               \
  X(FcLangSetCreate)                   \
  X(FcLangSetAdd)                      \
  X(FcLangSetDestroy)                  \
  X(FcCharSetCreate)                   \
  X(FcCharSetAddChar)                  \
  X(FcCharSetDestroy)                  \
  X(FcCharSetHasChar)                  \
  X(FcConfigSubstitute)                \
  X(FcDefaultSubstitute)               \
  X(FcFontMatch)                       \
  X(FcPatternGetCharSet)               \
  X(FcPatternGetString)                \
  X(FcPatternGetInteger)
// clang-format on

struct Fontconfig {
#define TARNEL_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
  TARNEL_FONTCONFIG_FUNCTIONS(TARNEL_DECLARE_FUNCTION)
#undef TARNEL_DECLARE_FUNCTION
};

// Loads `library` and finds its functions; nothing, with the reason on
// stderr, when it cannot be loaded or lacks one of them. A library that
// loaded stays for the rest of the process, and its configuration and
// caches are released at exit (fontconfig keeps them where leak checkers
// cannot see them).
std::optional<Fontconfig> OpenFontconfig(const std::string& library) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "tarnel: fonts cannot be looked up: %s\n", dlerror());
    return std::nullopt;
  }
  Fontconfig functions;
  const char* missing = nullptr;
#define TARNEL_RESOLVE_FUNCTION(name)                              \
  if (void* address = dlsym(handle, #name))                        \
    std::memcpy(&functions.name, &address, sizeof functions.name); \
  else if (!missing)                                               \
    missing = #name;
  TARNEL_FONTCONFIG_FUNCTIONS(TARNEL_RESOLVE_FUNCTION)
#undef TARNEL_RESOLVE_FUNCTION
  if (missing) {
    std::fprintf(stderr, "tarnel: fonts cannot be looked up: %s has no %s\n", library.c_str(), missing);
    dlclose(handle);
    return std::nullopt;
  }
  std::atexit(functions.FcFini);
  return functions;
}

// The functions of `library`, loaded by the first call that names it, from
// either thread; null when it cannot be loaded (said once). The table is
// never destroyed, so that text drawn at exit still finds it.
const Fontconfig* LoadFontconfig(const std::string& library) {
  static std::mutex* mutex = new std::mutex;
  static auto* libraries = new std::map<std::string, std::optional<Fontconfig>>;
  std::lock_guard lock(*mutex);
  auto [it, added] = libraries->try_emplace(library);
  if (added) it->second = OpenFontconfig(library);
  return it->second ? &*it->second : nullptr;
}

struct FontFile {
  std::string path;
  int index = 0;
};

// What fontconfig in `library` matches for `family` followed by the sans
// serif, for Japanese; with `needed`, only a font that has that character.
// Nothing when the library cannot be loaded, as when no font matches.
std::optional<FontFile> MatchFont(const std::string& library, const std::string& family,
                                  std::optional<char32_t> needed) {
  const Fontconfig* fc = LoadFontconfig(library);
  if (!fc) return std::nullopt;
  auto destroy = [fc](FcPattern* pattern) { fc->FcPatternDestroy(pattern); };
  using PatternPtr = std::unique_ptr<FcPattern, decltype(destroy)>;
  PatternPtr pattern(fc->FcPatternCreate(), destroy);
  if (!pattern) return std::nullopt;
  if (!family.empty())
    fc->FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  if (FcLangSet* languages = fc->FcLangSetCreate()) {
    fc->FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
    fc->FcPatternAddLangSet(pattern.get(), FC_LANG, languages);
    fc->FcLangSetDestroy(languages);
  }
  fc->FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (needed) {
    FcCharSet* characters = fc->FcCharSetCreate();
    if (!characters) return std::nullopt;
    fc->FcCharSetAddChar(characters, *needed);
    fc->FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);
    fc->FcCharSetDestroy(characters);
  }
  if (!fc->FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  fc->FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  PatternPtr match(fc->FcFontMatch(nullptr, pattern.get(), &result), destroy);
  if (!match) return std::nullopt;
  // fontconfig always answers its best font; it may still lack the character.
  if (needed) {
    FcCharSet* has = nullptr;
    if (fc->FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) != FcResultMatch ||
        !fc->FcCharSetHasChar(has, *needed))
      return std::nullopt;
  }
  FcChar8* path = nullptr;
  if (fc->FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return std::nullopt;
  FontFile file{reinterpret_cast<const char*>(path), 0};
  fc->FcPatternGetInteger(match.get(), FC_INDEX, 0, &file.index);
  return file;
}

// ---- 3. The font cache ------------------------------------------------------

// fontconfig's answer for the main family is kept in the user's cache
// folder, so that a start where nothing changed opens the font file at once
// instead of loading fontconfig's configuration (most of a lookup's cost).
// The answer holds while the font file keeps its size and modification
// time and every file and folder fontconfig's answer depends on keeps its
// own; any other cache (missing, damaged, another version) is ignored and
// rewritten after a lookup.
constexpr const char* kCacheHeader = "tarnel font cache 1\n";
constexpr size_t kMaxCacheBytes = 64 * 1024;
constexpr size_t kMaxFontPath = 4096;

// The folder the cache lives in: $XDG_CACHE_HOME/tarnel, else
// ~/.cache/tarnel; "" when neither is known. A relative XDG_CACHE_HOME is
// ignored, as the XDG base directory rules say.
std::string CacheFolder() {
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/tarnel";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/tarnel";
  return {};
}

std::string CacheFile() {
  std::string folder = CacheFolder();
  return folder.empty() ? std::string() : folder + "/font-cache";
}

// What identifies a file or folder as it is now: its size and modification
// time, following links; "missing" when it cannot be seen.
std::string Stamp(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return "missing";
  char text[80];
  std::snprintf(text, sizeof text, "%lld %lld.%09ld", static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
  return text;
}

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folders at any depth under `folder`, each followed by its own, in
// name order. Entries are stat'ed only when the folder's listing does not
// say whether they are folders (links among them), and the walk stops
// kMaxFontFolderDepth deep, so that a loop of links ends.
constexpr int kMaxFontFolderDepth = 8;
void AddSubfolders(const std::string& folder, int depth, std::vector<std::string>& folders) {
  if (depth >= kMaxFontFolderDepth) return;
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = folder + "/" + entry->d_name;
      struct stat info = {};
      const bool isFolder =
          entry->d_type == DT_DIR || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                      stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
      if (isFolder) found.push_back(std::move(path));
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  for (std::string& path : found) {
    folders.push_back(path);
    AddSubfolders(path, depth + 1, folders);
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line per thing fontconfig's answer depends on, with its stamp: the
// variables that move its configuration, its configuration files and
// folders (and each file of the system's conf.d, whose entries are links
// that change without their folder), the folders of its caches (fc-cache
// rewrites them when fonts are installed or removed), and the font folders
// with every folder inside them, where a font added by hand without
// fc-cache changes its folder's time.
std::string ConfigurationStamps() {
  std::string stamps;
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
    stamps += std::string("env ") + name + "=" + EnvironmentValue(name) + "\n";
  std::vector<std::string> paths;
  std::string configFile = EnvironmentValue("FONTCONFIG_FILE");
  paths.push_back(configFile.empty() ? "/etc/fonts/fonts.conf" : configFile);
  paths.push_back("/etc/fonts/conf.d");
  for (const std::string& name : FolderEntries("/etc/fonts/conf.d"))
    paths.push_back("/etc/fonts/conf.d/" + name);
  const std::string home = EnvironmentValue("HOME");
  std::string configHome = EnvironmentValue("XDG_CONFIG_HOME");
  if (configHome.empty() || configHome[0] != '/') configHome = home + "/.config";
  std::string cacheHome = EnvironmentValue("XDG_CACHE_HOME");
  if (cacheHome.empty() || cacheHome[0] != '/') cacheHome = home + "/.cache";
  std::string dataHome = EnvironmentValue("XDG_DATA_HOME");
  if (dataHome.empty() || dataHome[0] != '/') dataHome = home + "/.local/share";
  for (const std::string& path :
       {configHome + "/fontconfig", configHome + "/fontconfig/fonts.conf", configHome + "/fontconfig/conf.d",
        home + "/.fonts.conf", home + "/.fonts.conf.d", std::string("/var/cache/fontconfig"),
        cacheHome + "/fontconfig"})
    paths.push_back(path);
  for (const std::string& fonts : {home + "/.fonts", dataHome + "/fonts", std::string("/usr/share/fonts"),
                                   std::string("/usr/local/share/fonts")}) {
    paths.push_back(fonts);
    AddSubfolders(fonts, 0, paths);
  }
  for (const std::string& path : paths) stamps += "config " + path + " " + Stamp(path) + "\n";
  return stamps;
}

// The cache's first lines for `family`: they must be the same, byte for
// byte, for its answer to hold.
std::string CacheHead(const std::string& family) {
  return std::string(kCacheHeader) + "family " + family + "\n" + ConfigurationStamps();
}

// Reads a whole small file; nothing when it is missing, unreadable or too
// large to be a cache of ours. The buffer is the file's size, not the
// largest cache's, so that a start touches no more memory than it reads.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info = {};
  std::optional<std::string> text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<unsigned long long>(info.st_size) <= kMaxCacheBytes) {
    std::string buffer(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    buffer.resize(done);
    text = std::move(buffer);
  }
  close(fd);
  return text;
}

// The font the cache names when its answer still holds for `head`.
std::optional<FontFile> ReadFontCache(const std::string& head) {
  const std::string path = CacheFile();
  if (path.empty()) return std::nullopt;
  std::optional<std::string> text = ReadSmallFile(path);
  if (!text || text->compare(0, head.size(), head) != 0) return std::nullopt;
  // The rest is exactly: "file <absolute path>\nindex <n>\nstamp <stamp>\n".
  std::string_view rest = std::string_view(*text).substr(head.size());
  auto takeLine = [&rest](std::string_view key) -> std::optional<std::string> {
    if (rest.substr(0, key.size()) != key) return std::nullopt;
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(rest.substr(key.size(), end - key.size()));
    rest.remove_prefix(end + 1);
    return value;
  };
  std::optional<std::string> file = takeLine("file ");
  std::optional<std::string> index = takeLine("index ");
  std::optional<std::string> stamp = takeLine("stamp ");
  if (!file || !index || !stamp || !rest.empty()) return std::nullopt;
  if (file->empty() || (*file)[0] != '/' || file->size() > kMaxFontPath ||
      file->find('\0') != std::string::npos)
    return std::nullopt;
  if (index->empty() || index->size() > 9 ||
      !std::all_of(index->begin(), index->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (*stamp != Stamp(*file) || *stamp == "missing") return std::nullopt;
  return FontFile{*file, std::atoi(index->c_str())};
}

// Makes a folder and its parents, private to the user; false when it
// cannot be had.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Keeps fontconfig's answer, as a new file moved over the old one so that
// a reader sees the old cache or the new, never half of one. A cache that
// cannot be written only costs the next start a lookup.
void WriteFontCache(const std::string& folder, const std::string& head, const FontFile& font) {
  if (folder.empty() || font.path.find('\n') != std::string::npos || !MakeFolders(folder)) return;
  const std::string text = head + "file " + font.path + "\nindex " + std::to_string(font.index) + "\nstamp " +
                           Stamp(font.path) + "\n";
  const std::string path = folder + "/font-cache";
  const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
    std::remove(temporary.c_str());
}

// ---- 4. Rendering a glyph ---------------------------------------------------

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

// ---- 5. The faces -----------------------------------------------------------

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

// ---- 6. The engine ----------------------------------------------------------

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
                                                             const std::string& head) {
  std::optional<FontFile> cached = ReadFontCache(head);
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
  const std::string head = CacheHead(source.family);
  if (std::unique_ptr<Fonts> fonts = OpenFromCache(source, head)) return fonts;
  return OpenByLookup(source, CacheFolder(), head);
}

void TextEngine::StartLoading() {
  if (state_ != FontState::kNotLoaded || loader_.joinable()) return;
  if (!source_.file.empty()) {
    TakeFonts(OpenMainFace(source_, source_.file, 0, FontOrigin::kFile));
    return;
  }
  // The environment is read here, not on the thread, which must not race
  // the main thread's setenv.
  std::string head = CacheHead(source_.family);
  if (std::unique_ptr<Fonts> fonts = OpenFromCache(source_, head)) {
    TakeFonts(std::move(fonts));
    return;
  }
  loader_ = std::thread([this, folder = CacheFolder(), head = std::move(head)] {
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
