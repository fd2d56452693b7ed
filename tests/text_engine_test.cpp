// The text engine on the reference font (IPAPGothic): widths, the text cell,
// clipping, blending, characters outside the font, the glyph cache, and the
// font cache that spares a start fontconfig's lookup.
#include "gdi/text_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_stamp.h"

namespace {

using gdi::Framebuffer;
using gdi::Rect;
using gdi::TextEngine;

// Pixels are 0x00RRGGBB. The tests compare whole 32-bit values, so a draw that left something in
// the top byte would fail them too.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;

Framebuffer Filled(int width, int height, uint32_t pixel) {
  Framebuffer fb(width, height);
  fb.Fill(fb.Bounds(), pixel);
  // The fill marks the framebuffer dirty. Taking that here means a later TakeDirty reports just
  // what the text drew.
  fb.TakeDirty();
  return fb;
}

int CountInk(const Framebuffer& fb, uint32_t background) {
  int ink = 0;
  // A pixel counts once whatever its shade, so a faint antialiased edge weighs as much as a full
  // one.
  for (uint32_t pixel : fb.Pixels()) ink += pixel != background;
  return ink;
}

// The rows that hold ink, as [top, bottom); empty when there is none.
Rect InkBounds(const Framebuffer& fb, uint32_t background) {
  // The union has to start from an empty Rect. Were the default one to join as a point at 0,0, top
  // would come out as 0 and TextCellStartsAtY would fail its check against y = 3.
  Rect bounds;
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x)
      if (fb.Pixel(x, y) != background) bounds = gdi::Union(bounds, {x, y, x + 1, y + 1});
  return bounds;
}

// Black text on white, drawn with the whole framebuffer as the clip.
Framebuffer DrawAlone(TextEngine& engine, std::u16string_view text, int width = 48) {
  Framebuffer fb = Filled(width, 16, kWhite);
  const Rect all = fb.Bounds();
  // The position is the same for each call, so the pixels of two framebuffers of one width can be
  // compared one to one. The clip is a view of the local rectangle, which lives until the draw
  // returns.
  engine.Draw(fb, 2, 1, text, kBlack, {&all, 1});
  return fb;
}

// The shared engine keeps its glyphs from test to test. Tests that count renderings or need
// another font or a font cache of their own build a separate TextEngine.
TextEngine& Engine() { return TextEngine::Instance(); }

TEST(TextEngine, MeasuresTheReferenceFont) {
  // An assertion rather than an expectation, because the width of 102 below holds for this font
  // alone.
  ASSERT_EQ(Engine().FamilyName(), "IPAPGothic") << "the fonts-ipafont-gothic package is needed";
  EXPECT_EQ(Engine().MeasureWidth(u"Tarnel Version 0.7"), 102);
  EXPECT_EQ(Engine().MeasureWidth(u""), 0);
}

TEST(TextEngine, ExtentsAreTheWidthsThroughEachCharacter) {
  const std::u16string text = u"HOLE 1名\U0001F600x";
  // There is one entry for each UTF-16 unit, not for each character. The -1 shows up an entry that
  // was left unwritten.
  std::vector<int> extents(text.size(), -1);
  EXPECT_EQ(Engine().MeasureExtents(text, extents), Engine().MeasureWidth(text));
  for (size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(i);
    const bool highSurrogate = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    // Both halves of a pair report the width through the whole pair. The emoji takes units 7 and 8
    // here: for i = 7 end is 7 + 2 = 9, and for i = 8 it is 8 + 1 = 9, so the two extents are
    // equal.
    const size_t end = highSurrogate ? i + 2 : i + 1;
    EXPECT_EQ(extents[i], Engine().MeasureWidth(text.substr(0, end)));
  }
}

// Top alignment: the cell's top is at y and its baseline at y + ascent.
TEST(TextEngine, TextCellStartsAtY) {
  const int ascent = Engine().Ascent();
  const int lineHeight = Engine().LineHeight();
  EXPECT_GT(ascent, 0);
  EXPECT_GT(Engine().Descent(), 0);
  EXPECT_EQ(lineHeight, ascent + Engine().Descent());

  const int y = 3;
  Framebuffer capital = Filled(20, 24, kWhite);
  Framebuffer descender = Filled(20, 24, kWhite);
  const Rect all = capital.Bounds();
  Engine().Draw(capital, 2, y, u"H", kBlack, {&all, 1});
  Engine().Draw(descender, 2, y, u"g", kBlack, {&all, 1});
  const Rect h = InkBounds(capital, kWhite);
  const Rect g = InkBounds(descender, kWhite);
  EXPECT_GE(h.top, y);
  // Bottom is exclusive: the last inked row is y + ascent - 1, and the baseline lies just under
  // it.
  EXPECT_EQ(h.bottom, y + ascent) << "a capital stands on the baseline";
  EXPECT_GT(g.bottom, y + ascent) << "a descender reaches below it";
  EXPECT_LE(g.bottom, y + lineHeight);
}

// Every case is compared with the same text drawn unclipped, with a margin
// round it, into a larger framebuffer: inside the clip the pixels must be
// the same, outside it untouched.
TEST(TextEngine, DrawsOnlyInsideTheClipAndTheFramebuffer) {
  struct Case {
    const char* name;
    int width, height, x, y;
    std::u16string text;
    std::vector<Rect> clip;
    bool ink;       // some ink lands inside the clip
    bool clipsInk;  // the clip cuts away ink that would be on the framebuffer
  };
  // Ink cut off by the framebuffer's own edge does not count as clipped, which is why "clip beyond
  // the framebuffer" has clipsInk false. An empty clip list means that nothing is drawn, not that
  // there is no limit.
  const Case cases[] = {
      {"whole framebuffer", 60, 16, 2, 1, u"Tarnel", {{0, 0, 60, 16}}, true, false},
      {"clip cuts through glyphs", 60, 16, 2, 1, u"WMW", {{5, 3, 11, 9}}, true, true},
      {"two disjoint clips", 60, 16, 2, 1, u"HOLE 12", {{0, 0, 10, 16}, {20, 4, 40, 16}}, true, true},
      {"clip beyond the framebuffer", 20, 10, 2, 1, u"Tarnel", {{-50, -50, 100, 100}}, true, false},
      {"text at negative coordinates", 20, 10, -7, -5, u"Wg名前", {{0, 0, 20, 10}}, true, false},
      {"text wholly above and left", 20, 10, -200, -100, u"Tarnel", {{0, 0, 20, 10}}, false, false},
      {"clip off the framebuffer", 20, 10, 2, 1, u"Tarnel", {{20, 0, 40, 10}}, false, true},
      {"no clip", 20, 10, 2, 1, u"Tarnel", {}, false, true},
  };
  // The margin brings text that starts at negative coordinates fully into the larger framebuffer:
  // x = -7 becomes 57 and y = -5 becomes 59. Text at -200 stays outside it, at -136, and so leaves
  // no ink to compare with.
  constexpr int kMargin = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer whole = Filled(c.width + 2 * kMargin, c.height + 2 * kMargin, kWhite);
    const Rect wholeClip = whole.Bounds();
    Engine().Draw(whole, c.x + kMargin, c.y + kMargin, c.text, kBlack, {&wholeClip, 1});

    Framebuffer fb = Filled(c.width, c.height, kWhite);
    Engine().Draw(fb, c.x, c.y, c.text, kBlack, c.clip);
    // Read once, after the draw, since taking the dirty area also resets it.
    const Rect dirty = fb.TakeDirty();

    // The bounding box of the clips' visible parts. For the two disjoint clips it is 0,0 to 40,16,
    // gap included, so a dirty area may span the gap; the pixel comparison below is what proves
    // the gap untouched.
    Rect reach;
    for (const Rect& r : c.clip) reach = gdi::Union(reach, gdi::Intersect(r, fb.Bounds()));
    int mismatches = 0, ink = 0, clippedInk = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool inside = false;
        for (const Rect& r : c.clip) inside = inside || r.Contains(x, y);
        const uint32_t unclipped = whole.Pixel(x + kMargin, y + kMargin);
        const uint32_t expected = inside ? unclipped : kWhite;
        mismatches += fb.Pixel(x, y) != expected;
        ink += fb.Pixel(x, y) != kWhite;
        // Counts what the clip held back. Without it a case meant to cut through glyphs could pass
        // though its clip touched no ink.
        clippedInk += !inside && unclipped != kWhite;
        if (fb.Pixel(x, y) != kWhite) {
          EXPECT_TRUE(dirty.Contains(x, y)) << x << "," << y << " drawn but not dirty";
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(ink > 0, c.ink);
    EXPECT_EQ(clippedInk > 0, c.clipsInk);
    // The intersection equals dirty exactly when dirty lies within reach. With no visible clip,
    // reach is empty and dirty must be empty as well.
    EXPECT_EQ(gdi::Intersect(dirty, reach), dirty) << "dirty beyond the clip";
  }
}

TEST(TextEngine, BlendsCoverageOverTheBackground) {
  constexpr uint32_t kBackground = 0x00336699;
  constexpr uint32_t kColor = 0x00F08010;
  const std::u16string text = u"HOLE 8 名";
  // White on black leaves the coverage itself in every channel.
  Framebuffer coverage = Filled(60, 16, kBlack);
  Framebuffer fb = Filled(60, 16, kBackground);
  const Rect all = fb.Bounds();
  Engine().Draw(coverage, 2, 1, text, kWhite, {&all, 1});
  Engine().Draw(fb, 2, 1, text, kColor, {&all, 1});

  int full = 0, partial = 0;
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      // The three channels are equal in white on black, so the lowest byte is enough.
      const int a = static_cast<int>(coverage.Pixel(x, y) & 0xFF);
      const uint32_t pixel = fb.Pixel(x, y);
      if (a == 0) {
        EXPECT_EQ(pixel, kBackground) << x << "," << y;
      } else if (a == 255) {
        EXPECT_EQ(pixel, kColor) << x << "," << y;
        ++full;
      } else {
        ++partial;
        for (int shift : {16, 8, 0}) {
          const int d = static_cast<int>(kBackground >> shift & 0xFF);
          const int s = static_cast<int>(kColor >> shift & 0xFF);
          // The division truncates toward zero and the difference may be negative, so the
          // arithmetic has to be signed. With a = 128, red goes from 51 toward 240 as 51 + 189 *
          // 128 / 255 = 145, and blue from 153 toward 16 as 153 - 137 * 128 / 255 = 85.
          EXPECT_EQ(static_cast<int>(pixel >> shift & 0xFF), d + (s - d) * a / 255)
              << x << "," << y << " channel " << shift;
        }
      }
    }
  }
  // Makes sure that the branches above for full and partial coverage really ran; a blank draw
  // would otherwise pass.
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0);
}

TEST(TextEngine, JapaneseTextDrawsItsOwnGlyphs) {
  const std::u16string text = u"名前を付けて保存";
  EXPECT_GT(Engine().MeasureWidth(text), 0);
  // U+10FFFF is in no font: it draws the missing-glyph box.
  const Framebuffer box = DrawAlone(Engine(), u"\U0010FFFF");
  // Going unit by unit is right for this text, which has no surrogate pairs.
  for (char16_t character : text) {
    const std::u16string one(1, character);
    SCOPED_TRACE(std::to_string(character));
    const Framebuffer fb = DrawAlone(Engine(), one);
    EXPECT_GT(CountInk(fb, kWhite), 0);
    // Ink alone would not prove a glyph, since the missing-glyph box has ink too; the picture must
    // differ from the box.
    EXPECT_NE(std::vector<uint32_t>(fb.Pixels().begin(), fb.Pixels().end()),
              std::vector<uint32_t>(box.Pixels().begin(), box.Pixels().end()));
  }
}

TEST(TextEngine, SurrogatePairIsOneCharacter) {
  const std::u16string emoji = u"\U0001F600";
  const int width = Engine().MeasureWidth(emoji);
  EXPECT_GT(width, 0);
  EXPECT_LE(width, 2 * TextEngine::kPixelHeight);
  // The sum must be exact: the pair adds its own width once and leaves its neighbours' widths
  // alone.
  EXPECT_EQ(Engine().MeasureWidth(u"a\U0001F600b"),
            Engine().MeasureWidth(u"a") + width + Engine().MeasureWidth(u"b"));
  EXPECT_GT(CountInk(DrawAlone(Engine(), u"a\U0001F600b"), kWhite), 0);
}

TEST(TextEngine, LoneSurrogatesAreReplacementCharacters) {
  // The two halves of U+1F600. High then low would join into that character, so the last case has
  // them reversed to keep each one alone. They are variables because a universal character name in
  // a literal cannot denote a surrogate.
  const char16_t high = 0xD83D, low = 0xDE00;
  struct Case {
    const char* name;
    std::u16string text, same;
  };
  const Case cases[] = {
      {"high alone", {high}, u"\uFFFD"},
      {"low alone", {low}, u"\uFFFD"},
      {"high before a letter", {u'a', high, u'b'}, u"a\uFFFDb"},
      {"low before high", {low, high}, u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Engine().MeasureWidth(c.text), Engine().MeasureWidth(c.same));
    const Framebuffer a = DrawAlone(Engine(), c.text);
    const Framebuffer b = DrawAlone(Engine(), c.same);
    EXPECT_TRUE(std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin()));
  }
}

TEST(TextEngine, SecondDrawRendersNothingAndGivesTheSamePixels) {
  TextEngine engine;  // a cold cache of its own
  const std::u16string text = u"HOLE 9 名前\U0001F600";
  const Framebuffer first = DrawAlone(engine, text, 80);
  const size_t rendered = engine.GlyphsRendered();
  EXPECT_GT(rendered, 0u);
  const Framebuffer second = DrawAlone(engine, text, 80);
  // Measuring must be served by the cache as well, so it comes before the counter is compared.
  engine.MeasureWidth(text);
  EXPECT_EQ(engine.GlyphsRendered(), rendered);
  EXPECT_TRUE(std::equal(first.Pixels().begin(), first.Pixels().end(), second.Pixels().begin()));
  EXPECT_GT(CountInk(second, kWhite), 0);
}

TEST(TextEngine, MissingFamilyFallsBackToAnotherFont) {
  TextEngine engine({"Tarnel No Such Family", {}});
  ASSERT_TRUE(engine.Available());
  EXPECT_FALSE(engine.FamilyName().empty());
  // Only ink is asked for, not a certain shape or width, because the font chosen depends on what
  // the machine has installed.
  EXPECT_GT(CountInk(DrawAlone(engine, u"名前"), kWhite), 0);
}

TEST(TextEngine, WithoutAFontNothingIsMeasuredOrDrawn) {
  // A named file that cannot be opened leaves the engine without a font; it does not fall back to
  // a lookup by family.
  TextEngine engine({"", "/nonexistent/tarnel-no-font.ttf"});
  EXPECT_FALSE(engine.Available());
  EXPECT_EQ(engine.MeasureWidth(u"Tarnel"), 0);
  // The old values must be overwritten with 0, so a caller never reads stale extents when there is
  // no font.
  std::vector<int> extents(3, -1);
  EXPECT_EQ(engine.MeasureExtents(u"abc", extents), 0);
  EXPECT_EQ(extents, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(engine.LineHeight(), 0);
  EXPECT_EQ(engine.FamilyName(), "");

  Framebuffer fb = DrawAlone(engine, u"Tarnel");
  EXPECT_EQ(CountInk(fb, kWhite), 0);
  EXPECT_TRUE(fb.TakeDirty().Empty());
}

// ---- The font cache ---------------------------------------------------------

namespace fs = std::filesystem;
using Origin = TextEngine::FontOrigin;

// A file that cannot be opened reads as an empty string, so a cache that was not written shows up
// as a failed comparison with the expected text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before an engine reads it. The parent folder must exist already.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The cache's line that starts with `key`, replaced by `line` (the whole
// text unchanged when there is none).
std::string ReplaceLine(const std::string& text, const std::string& key, const std::string& line) {
  // The newline in front ties the key to the start of a line, so the very first line is not found.
  // In "a 1\nb 2\nc 3\n" with the key "b ", start is 3 and end is 7; both newlines are kept, so
  // the new line is passed without one.
  const size_t start = text.find("\n" + key);
  if (start == std::string::npos) return text;
  const size_t end = text.find('\n', start + 1);
  return text.substr(0, start + 1) + line + text.substr(end);
}

// Each test has a cache folder of its own in XDG_CACHE_HOME, and with it a
// fresh lookup's cache to compare with and to spoil.
class FontCache : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-font-cache-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // This must come before the first engine is built, or the test would read and write the user's
    // real cache.
    setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
    cacheFile_ = folder_ + "/tarnel/font-cache";
    TextEngine first;
    ASSERT_EQ(first.MainFontOrigin(), Origin::kLookup) << "a start without a cache asks fontconfig";
    fresh_ = ReadFile(cacheFile_);
    ASSERT_NE(fresh_.find("\nfamily IPAPGothic\n"), std::string::npos) << fresh_;
    // Skips the 6 characters of "\nfile "; the next statement cuts the rest off at the end of the
    // line and leaves the path alone.
    fontFile_ = fresh_.substr(fresh_.find("\nfile ") + 6);
    fontFile_ = fontFile_.substr(0, fontFile_.find('\n'));
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw, so a failed removal does not fail the test.
    fs::remove_all(folder_, ignored);
  }

  // A copy of the font file in the test's folder, and the cache naming it.
  std::string PointCacheAtCopy() {
    const std::string copy = folder_ + "/copy.ttf";
    fs::copy_file(fontFile_, copy, fs::copy_options::overwrite_existing);
    // The path and the stamp are replaced together, so the result is a valid cache for the copy. A
    // test can then spoil one thing about the copy and know that this alone causes the miss.
    WriteFile(cacheFile_, ReplaceLine(ReplaceLine(fresh_, "file ", "file " + copy), "stamp ",
                                      "stamp " + testing_support::StampOf(copy)));
    return copy;
  }

  std::string folder_;
  std::string cacheFile_;
  std::string fresh_;
  std::string fontFile_;
};

TEST_F(FontCache, TheNextStartOpensTheFontTheCacheNames) {
  TextEngine second;
  EXPECT_EQ(second.MainFontOrigin(), Origin::kCache);
  EXPECT_EQ(second.FamilyName(), "IPAPGothic");
  EXPECT_EQ(second.MeasureWidth(u"Tarnel Version 0.7"), 102);
  // A hit must leave the cache file byte for byte as it was.
  EXPECT_EQ(ReadFile(cacheFile_), fresh_);

  // The cache's path is the file that is opened.
  PointCacheAtCopy();
  TextEngine third;
  EXPECT_EQ(third.MainFontOrigin(), Origin::kCache);
  EXPECT_EQ(third.FamilyName(), "IPAPGothic");
}

// On the fast path the font is open before StartLoading returns, with no
// second thread.
TEST_F(FontCache, StartWithAWarmCacheKeepsOneThread) {
  TextEngine engine;
  engine.StartLoading();
  // Linux lists one entry here for each thread of the process. The count comes before the engine
  // is asked for its font, as a loading thread could have ended by then.
  const auto threads = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
  EXPECT_EQ(threads, 1);
  EXPECT_EQ(engine.MainFontOrigin(), Origin::kCache);
}

TEST_F(FontCache, StartWithoutACacheLooksUpAndWritesIt) {
  fs::remove(cacheFile_);
  TextEngine engine;
  engine.StartLoading();
  EXPECT_EQ(engine.MainFontOrigin(), Origin::kLookup);
  // Reading the file here relies on the cache being written by the time MainFontOrigin has
  // answered.
  EXPECT_EQ(ReadFile(cacheFile_), fresh_);
}

TEST_F(FontCache, AnAnswerThatNoLongerHoldsIsLookedUpAgainAndRewritten) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"no cache", [&] { fs::remove(cacheFile_); }},
      {"an empty cache", [&] { WriteFile(cacheFile_, ""); }},
      {"a truncated cache", [&] { WriteFile(cacheFile_, fresh_.substr(0, fresh_.size() - 8)); }},
      {"a cache cut after its head",
       [&] { WriteFile(cacheFile_, fresh_.substr(0, fresh_.find("\nfile ") + 1)); }},
      {"garbage", [&] { WriteFile(cacheFile_, std::string(3000, '\x9c') + "\n\0\n"); }},
      {"a line too many", [&] { WriteFile(cacheFile_, fresh_ + "stamp 1 2.3\n"); }},
      {"another version",
       [&] {
         // The version is in the first line, which ReplaceLine cannot find by itself. A newline is
         // put in front for the search and substr(1) takes it off again.
         WriteFile(cacheFile_,
                   ReplaceLine("\n" + fresh_, "tarnel font cache", "tarnel font cache 0").substr(1));
       }},
      {"another family", [&] { WriteFile(cacheFile_, ReplaceLine(fresh_, "family ", "family Other")); }},
      {"a relative path",
       [&] { WriteFile(cacheFile_, ReplaceLine(fresh_, "file ", "file " + fontFile_.substr(1))); }},
      {"an absurd path",
       [&] { WriteFile(cacheFile_, ReplaceLine(fresh_, "file ", "file " + std::string(5000, '/'))); }},
      {"a bad face index", [&] { WriteFile(cacheFile_, ReplaceLine(fresh_, "index ", "index -1")); }},
      {"a face index the file lacks",
       [&] { WriteFile(cacheFile_, ReplaceLine(fresh_, "index ", "index 7")); }},
      {"a changed configuration",
       [&] {
         WriteFile(cacheFile_, ReplaceLine(fresh_, "config ", "config /etc/fonts/fonts.conf 1 2.000000003"));
       }},
      {"a font file of another time",
       [&] {
         // The cache gets the copy's stamp first and the file's time changes afterwards. In the
         // other order the stamp would match and the cache would hit.
         const std::string copy = PointCacheAtCopy();
         const struct timespec times[2] = {{1000, 0}, {1000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
       }},
      {"a font file of another size", [&] { std::ofstream(PointCacheAtCopy(), std::ios::app) << "x"; }},
      {"a font file that went", [&] { fs::remove(PointCacheAtCopy()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    TextEngine engine;
    EXPECT_EQ(engine.MainFontOrigin(), Origin::kLookup);
    EXPECT_EQ(engine.FamilyName(), "IPAPGothic");
    // The rewritten cache names the original font file again, not the copy, and gives the next
    // case a good cache to start from.
    EXPECT_EQ(ReadFile(cacheFile_), fresh_) << "the cache is rewritten from the lookup";
  }
}

// fontconfig is needed only when the cache misses: with a library that
// cannot be loaded a hit still opens its font, and a miss finds none, as
// when fontconfig matches nothing, and writes no cache.
TEST_F(FontCache, OnlyAMissNeedsFontconfig) {
  // Nothing creates this file, so an attempt to load the library from here fails.
  const std::string unloadable = folder_ + "/no-such-libfontconfig.so.1";
  TextEngine hit({TextEngine::kDefaultFamily, {}, unloadable});
  hit.StartLoading();
  EXPECT_EQ(hit.MainFontOrigin(), Origin::kCache);
  EXPECT_EQ(hit.MeasureWidth(u"Tarnel Version 0.7"), 102);

  fs::remove(cacheFile_);
  TextEngine miss({TextEngine::kDefaultFamily, {}, unloadable});
  miss.StartLoading();
  EXPECT_FALSE(miss.Available());
  EXPECT_EQ(miss.MainFontOrigin(), Origin::kNone);
  // Writing down a failed lookup would make later starts repeat it, so there must be no file at
  // all.
  EXPECT_FALSE(fs::exists(cacheFile_));
}

// A font put by hand into a folder deep in a font folder, without fc-cache,
// changes only that folder's time; the next start still looks again.
TEST_F(FontCache, AFontAddedDeepInAFontFolderIsLookedUpAgain) {
  const std::string data = folder_ + "/data";
  const std::string deep = data + "/fonts/vendor/family";
  fs::create_directories(deep);
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  // With the folder's time set far in the past, adding a file is certain to change it, even where
  // file times are coarse.
  ASSERT_EQ(utimensat(AT_FDCWD, deep.c_str(), old, 0), 0);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  TextEngine first;
  EXPECT_EQ(first.MainFontOrigin(), Origin::kLookup) << "another data folder, another answer";
  TextEngine second;
  // The hit shows that the cache for the new data folder holds while nothing changes, so the miss
  // below can come only from the added file.
  EXPECT_EQ(second.MainFontOrigin(), Origin::kCache);

  // The content does not matter: creating the entry is what updates the folder's time.
  WriteFile(deep + "/added.ttf", "not a font");
  TextEngine third;
  EXPECT_EQ(third.MainFontOrigin(), Origin::kLookup);
  // The variable belongs to the process and would otherwise carry over into later tests, whose
  // data folder would be gone.
  unsetenv("XDG_DATA_HOME");
}

// A named font file is opened without the cache, which stays as it was.
TEST_F(FontCache, ANamedFileNeedsNoCache) {
  WriteFile(cacheFile_, "garbage");
  TextEngine engine({"", fontFile_});
  EXPECT_EQ(engine.MainFontOrigin(), Origin::kFile);
  // Garbage that survives shows that the engine did not rewrite the cache; a lookup would have
  // replaced it.
  EXPECT_EQ(ReadFile(cacheFile_), "garbage");
}

// ---- Loading fontconfig ----------------------------------------------------

bool FontconfigMapped() {
  // Linux lists the process's mappings here with the path of each mapped file. The leading slash
  // and the open end match the library in any folder and with any version suffix.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/libfontconfig.so") != std::string::npos) return true;
  return false;
}

// The process maps fontconfig only once a lookup needs it: a start that the
// cache serves never does. The cache is warmed by a child process, so that
// this one stays without fontconfig until its own miss.
TEST(FontconfigLoading, OnlyALookupMapsTheLibrary) {
  if (FontconfigMapped())
    GTEST_SKIP() << "an earlier test of this process looked a font up (ctest runs each alone)";
  std::string pattern = (fs::temp_directory_path() / "tarnel-fontconfig-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  setenv("XDG_CACHE_HOME", folder.c_str(), 1);

  // What the child loads is mapped in its own address space alone, while the cache file it writes
  // is there for the parent too.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TextEngine first;
    // _exit skips the exit handlers and stream buffers copied from the parent, so the child does
    // not print the test output a second time. The status carries the result, as an expectation
    // failing in the child would not reach the parent.
    _exit(first.MainFontOrigin() == Origin::kLookup ? 0 : 1);
  }
  int status = -1;
  // Waiting for the child also makes sure that the cache is complete before the parent reads it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's lookup writes the cache";

  TextEngine hit;
  hit.StartLoading();
  EXPECT_EQ(hit.MainFontOrigin(), Origin::kCache);
  EXPECT_EQ(hit.MeasureWidth(u"Tarnel Version 0.7"), 102);
  EXPECT_FALSE(FontconfigMapped()) << "a cache hit maps fontconfig";

  // With the cache gone, the same process has to look the font up itself, which shows that the
  // mapping check can see the library when it is loaded.
  fs::remove(folder + "/tarnel/font-cache");
  TextEngine miss;
  miss.StartLoading();
  EXPECT_EQ(miss.MainFontOrigin(), Origin::kLookup);
  EXPECT_TRUE(FontconfigMapped()) << "a lookup asks fontconfig";

  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
