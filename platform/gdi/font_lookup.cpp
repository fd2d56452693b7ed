// fontconfig's lookups, through the functions of the library loaded at
// the first one.
#include "gdi/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace gdi {
namespace {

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

}  // namespace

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

}  // namespace gdi
