// The .res reader and the resource functions, on small crafted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "kernel/module.h"
#include "kernel/res_reader.h"
#include "tests/byte_builder.h"

namespace {

using testing_bytes::ByteBuilder;
using testing_bytes::ResEntryFields;
using testing_bytes::ResFile;

// Gives a braced byte list the type std::vector. In EXPECT_EQ the call's parentheses also keep the
// commas of the list from splitting the macro's arguments.
std::vector<uint8_t> Data(std::initializer_list<uint8_t> bytes) { return bytes; }

// A file with one ordinal entry and one named entry whose names need
// padding before the fixed fields.
std::vector<uint8_t> TwoEntryFile() {
  // The opening entry takes bytes 0-31. The first entry has a 32-byte header at 32 and five data
  // bytes at 64-68, padded to 72. The second has a 40-byte header, because "ABC" takes 8 bytes and
  // "XY" takes 6 plus 2 of padding; its two data bytes start at 112 and are padded to 116.
  return ResFile({
      {uint16_t{10}, uint16_t{7}, 0x0411, Data({1, 2, 3, 4, 5}), 0x11111111, 0x0030, 0x22222222, 0x33333333},
      {std::u16string(u"ABC"), std::u16string(u"XY"), 0x0409, Data({9, 8}), 0, 0x1010, 0, 0},
  });
}

// Where each entry of a file ends, the opening one included.
std::vector<size_t> EntryEnds(const std::vector<uint8_t>& file) {
  std::vector<size_t> ends;
  size_t at = 0;
  // Steps from entry to entry by the sizes stored in the file, without checking them against its
  // length, so it takes whole files such as ResFile builds and not cut or patched ones.
  while (at < file.size()) {
    uint32_t dataSize = 0;
    uint32_t headerSize = 0;
    std::memcpy(&dataSize, &file[at], 4);
    std::memcpy(&headerSize, &file[at + 4], 4);
    // Rounds up to the next multiple of four, where the next entry starts. For TwoEntryFile: 0 +
    // 32 + 0 gives 32, then 32 + 32 + 5 = 69 gives 72, then 72 + 40 + 2 = 114 gives 116.
    at = (at + headerSize + dataSize + 3) / 4 * 4;
    ends.push_back(at);
  }
  return ends;
}

TEST(ParseResFile, ReadsEveryFieldOfEachEntry) {
  // Kept in a variable because the entries' data points into these bytes: the file has to outlive
  // every read of a.data and b.data below.
  std::vector<uint8_t> file = TwoEntryFile();
  std::optional<std::vector<kernel::ResourceEntry>> entries = kernel::ParseResFile(file);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);

  const kernel::ResourceEntry& a = (*entries)[0];
  EXPECT_TRUE(a.type.isOrdinal);
  EXPECT_EQ(a.type.ordinal, 10);
  EXPECT_TRUE(a.name.isOrdinal);
  EXPECT_EQ(a.name.ordinal, 7);
  EXPECT_EQ(a.dataVersion, 0x11111111u);
  EXPECT_EQ(a.memoryFlags, 0x0030);
  EXPECT_EQ(a.languageId, 0x0411);
  EXPECT_EQ(a.version, 0x22222222u);
  EXPECT_EQ(a.characteristics, 0x33333333u);
  EXPECT_EQ(std::vector<uint8_t>(a.data.begin(), a.data.end()), Data({1, 2, 3, 4, 5}));
  EXPECT_EQ(a.data.data(), file.data() + 64);  // the data points into the file

  const kernel::ResourceEntry& b = (*entries)[1];
  EXPECT_FALSE(b.type.isOrdinal);
  EXPECT_EQ(b.type.name, u"ABC");
  EXPECT_FALSE(b.name.isOrdinal);
  EXPECT_EQ(b.name.name, u"XY");
  EXPECT_EQ(b.languageId, 0x0409);
  EXPECT_EQ(b.memoryFlags, 0x1010);
  EXPECT_EQ(std::vector<uint8_t>(b.data.begin(), b.data.end()), Data({9, 8}));
}

TEST(ParseResFile, AFileOfOnlyTheOpeningEntryHasNoResources) {
  // The file is a temporary that is gone after this statement, so what follows looks at the number
  // of entries and not at data.
  std::optional<std::vector<kernel::ResourceEntry>> entries = kernel::ParseResFile(ResFile({}));
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

// Cut anywhere but between entries, the file is refused as a whole; cut
// between entries, it is a shorter file.
TEST(ParseResFile, EveryCutInsideAnEntryIsRefused) {
  // The ends are 32, 72 and 116. Of the sizes tried, 0 to 115, just 32 (no resources) and 72 (one
  // resource) may parse. Sizes 69 to 71 hold all the data of the first entry but not its padding,
  // and are refused too.
  std::vector<uint8_t> file = TwoEntryFile();
  std::vector<size_t> ends = EntryEnds(file);
  ASSERT_EQ(ends.size(), 3u);
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    // A copy of exactly the cut size, so that a read past the cut leaves the vector instead of
    // quietly finding the rest of the file.
    std::vector<uint8_t> cut(file.begin(), file.begin() + size);
    std::optional<std::vector<kernel::ResourceEntry>> entries = kernel::ParseResFile(cut);
    if (size == ends[0]) {
      ASSERT_TRUE(entries);
      EXPECT_EQ(entries->size(), 0u);
    } else if (size == ends[1]) {
      ASSERT_TRUE(entries);
      EXPECT_EQ(entries->size(), 1u);
    } else {
      EXPECT_FALSE(entries);
    }
  }
}

TEST(ParseResFile, RefusesMalformedFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Overwrites four bytes of a well-formed 68-byte file. A DataSize of 8 at offset 32 claims data
  // up to 72, past the end. A DataSize of 0xFFFFFFF0 tests the arithmetic: added to the data's
  // start at 64 in 32 bits it wraps to 48, which would look as if it fitted.
  auto patched = [](size_t at, uint32_t value) {
    ByteBuilder b;
    b.Append(ResFile({{uint16_t{10}, uint16_t{7}, 0x0411, Data({1, 2, 3, 4})}}));
    b.PatchDword(at, value);
    return b.bytes();
  };
  // Writes two bytes, for the ordinals of the opening entry at 10 and 14. A four-byte patch at 10
  // would also destroy the marker of the name that starts at 12, and the case would no longer be
  // about the type alone.
  auto withWord = [](size_t at, uint16_t value) {
    ByteBuilder b;
    b.Append(ResFile({{uint16_t{10}, uint16_t{7}, 0x0411, Data({1, 2, 3, 4})}}));
    b.PatchWord(at, value);
    return b.bytes();
  };
  std::vector<uint8_t> unterminatedName;
  {
    ByteBuilder b;
    b.Append(ResFile({}));
    // Units adds no terminator, unlike String. The header claims 32 bytes, but 20 follow the
    // opening entry: two sizes, the ordinal type and four characters.
    b.Dword(0).Dword(32).Ordinal(10).Units(u"NAME");  // runs to the end without its zero
    unterminatedName = b.bytes();
  }
  std::vector<uint8_t> emptyName;
  {
    ByteBuilder b;
    b.Append(ResFile({}));
    b.Dword(0).Dword(28).Ordinal(10).Word(0).Zeros(2).Dword(0).Word(0).Word(0x411).Dword(0).Dword(0);
    emptyName = b.bytes();
  }
  std::vector<uint8_t> trailingZeros = ResFile({{uint16_t{10}, uint16_t{7}, 0x0411, Data({1, 2, 3, 4})}});
  // Four zeros keep the file's length a multiple of four, 72 bytes, so alignment gives no reason
  // to refuse it; they are too few to hold even the two sizes that begin an entry.
  trailingZeros.insert(trailingZeros.end(), 4, 0);
  std::vector<uint8_t> noFinalPadding = ResFile({{uint16_t{10}, uint16_t{7}, 0x0411, Data({1})}});
  // One data byte is followed by three of padding, 68 bytes in all. Cutting to 65 leaves the data
  // complete, so the missing padding is what is wrong with the file.
  noFinalPadding.resize(noFinalPadding.size() - 3);

  // Offsets in the one-entry file: the opening entry is bytes 0-31; the
  // entry's DataSize is at 32, HeaderSize at 36, type at 40, name at 44.
  const Case cases[] = {
      {"no bytes", {}},
      {"opening entry with data", patched(0, 4)},
      {"opening entry with a longer header", patched(4, 36)},
      {"opening entry of type 1", withWord(10, 1)},
      {"opening entry named 1", withWord(14, 1)},
      {"header size larger than its fields", patched(36, 36)},
      {"header size smaller than its fields", patched(36, 28)},
      {"data size past the end", patched(32, 8)},
      {"data size huge", patched(32, 0xFFFFFFF0u)},
      {"name without its terminator", unterminatedName},
      {"empty name", emptyName},
      {"bytes after the last entry", trailingZeros},
      {"last entry without its padding", noFinalPadding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(kernel::ParseResFile(c.bytes));
    // Registration has to refuse what the parser refuses, so that no module handle exists for a
    // file that was read in part.
    EXPECT_EQ(kernel::RegisterModule(c.bytes), nullptr);
  }
}

// ---- the resource functions ----------------------------------------------

class ResourceApi : public ::testing::Test {
 protected:
  HMODULE Register(const std::vector<ResEntryFields>& entries) {
    // The file is a temporary, gone when Register returns, so the module has to keep bytes of its
    // own for the pointers that the tests later get from LoadResource.
    HMODULE module = kernel::RegisterModule(ResFile(entries));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that answers one. After a failure the test goes on with a null module.
    EXPECT_NE(module, nullptr);
    return module;
  }
  static std::vector<uint8_t> Contents(HMODULE module, HRSRC resource) {
    // The usual order of calls: the HRSRC from FindResourceW is loaded, then locked to get an
    // address, and its length is asked for separately. A load that fails gives an empty vector,
    // the same as an empty resource, so callers check the HRSRC first.
    const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    if (!p) return {};
    return std::vector<uint8_t>(p, p + SizeofResource(module, resource));
  }
};

TEST_F(ResourceApi, FindsByOrdinalAndByNameWithoutRegardToCase) {
  // Type 5 is RT_DIALOG, so the numeric entries are found through the RT_ constants. Type and name
  // are independent: the third entry pairs an ordinal type with a string name. The data differs in
  // every entry, so the bytes show which one was found.
  HMODULE module = Register({
      {uint16_t{5}, uint16_t{129}, 0x0411, Data({1, 1})},
      {std::u16string(u"CEUX"), std::u16string(u"HI_RES_AWARE"), 0x0411, Data({1, 0})},
      {uint16_t{5}, std::u16string(u"NAMED"), 0x0411, Data({2, 2, 2})},
  });
  struct Case {
    const char* name;
    LPCWSTR resName;
    LPCWSTR type;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"ordinal type and name", MAKEINTRESOURCE(129), RT_DIALOG, Data({1, 1})},
      {"string type and name", u"HI_RES_AWARE", u"CEUX", Data({1, 0})},
      {"other case", u"hi_Res_aware", u"ceux", Data({1, 0})},
      {"ordinal type, string name", u"Named", RT_DIALOG, Data({2, 2, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRSRC found = FindResourceW(module, c.resName, c.type);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Contents(module, found), c.expected);
  }
}

TEST_F(ResourceApi, LookupFailuresSetTheReason) {
  // The reasons go from coarse to fine: a module with no resources at all, then a type it does not
  // have, then a name missing within a type it has. The string u"129" does not match the ordinal
  // 129.
  HMODULE module = Register({{uint16_t{5}, uint16_t{129}, 0x0411, Data({1, 1})}});
  HMODULE empty = Register({});
  struct Case {
    const char* name;
    HMODULE module;
    LPCWSTR resName;
    LPCWSTR type;
    DWORD error;
  };
  // The address of a real variable that is no module. The handle has to be recognised by its
  // value, since reading a module through it would run past this int.
  int notAModule = 0;
  const Case cases[] = {
      {"no such name", module, MAKEINTRESOURCE(130), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a string where an ordinal is", module, u"129", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no such type", module, MAKEINTRESOURCE(129), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a module without resources", empty, MAKEINTRESOURCE(129), RT_DIALOG, ERROR_RESOURCE_DATA_NOT_FOUND},
      {"no name", module, nullptr, RT_DIALOG, ERROR_INVALID_PARAMETER},
      {"no type", module, MAKEINTRESOURCE(129), nullptr, ERROR_INVALID_PARAMETER},
      {"not a module", reinterpret_cast<HMODULE>(&notAModule), MAKEINTRESOURCE(129), RT_DIALOG,
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last error stays set between calls. Clearing it keeps the reason left by one case from
    // satisfying the check of the next.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindResourceW(c.module, c.resName, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ResourceApi, PrefersJapaneseThenNeutralThenTheFirst) {
  struct Case {
    const char* name;
    std::vector<uint16_t> languages;  // in file order
    uint8_t chosen;                   // index of the one found
  };
  // The primary language is the low ten bits of the identifier, so 0x0000 and 0x0400 are both
  // neutral, with different sublanguages. Japanese is put last in its case, so that taking the
  // first entry or the first neutral one would fail.
  const Case cases[] = {
      {"Japanese among others", {0x0409, 0x0000, 0x0411}, 2},
      {"neutral without Japanese", {0x0409, 0x0000}, 1},
      {"user-default neutral", {0x0407, 0x0400}, 1},
      {"neither: the first", {0x0409, 0x0407}, 0},
      {"only one", {0x0407}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResEntryFields> entries;
    // The entries share type and name and differ in language. Each one's data is its own index, so
    // the byte read back names the entry that was chosen: for 0x0409, 0x0000, 0x0411 it is 2.
    for (size_t i = 0; i < c.languages.size(); ++i)
      entries.push_back({uint16_t{4}, uint16_t{102}, c.languages[i], Data({static_cast<uint8_t>(i)})});
    HMODULE module = Register(entries);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCE(102), RT_MENU);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Contents(module, found), Data({c.chosen}));
  }
}

TEST_F(ResourceApi, LoadAndSizeRefuseAResourceOfAnotherModule) {
  // Both modules hold the same type, name and bytes, so nothing but the module that the HRSRC came
  // from can tell a right call from a wrong one.
  HMODULE a = Register({{uint16_t{5}, uint16_t{1}, 0x0411, Data({1, 2, 3, 4})}});
  HMODULE b = Register({{uint16_t{5}, uint16_t{1}, 0x0411, Data({1, 2, 3, 4})}});
  HRSRC inA = FindResourceW(a, MAKEINTRESOURCE(1), RT_DIALOG);
  ASSERT_NE(inA, nullptr);
  EXPECT_EQ(SizeofResource(a, inA), 4u);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadResource(b, inA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(ERROR_SUCCESS);
  // A size of 0 is also what an empty resource would have, so the last error is what marks this as
  // a refusal.
  EXPECT_EQ(SizeofResource(b, inA), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadResource(a, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ResourceApi, FindResourceByAddressAnswersTheWholeResource) {
  HMODULE module = Register({
      {uint16_t{5}, uint16_t{1}, 0x0411, Data({1, 2, 3, 4, 5, 6})},
      {uint16_t{5}, uint16_t{2}, 0x0411, Data({7, 8})},
  });
  HRSRC first = FindResourceW(module, MAKEINTRESOURCE(1), RT_DIALOG);
  ASSERT_NE(first, nullptr);
  // Contents goes through LockResource; here the handle from LoadResource is itself read as the
  // address of the data, and the test depends on the two being the same.
  const uint8_t* start = static_cast<const uint8_t*>(LoadResource(module, first));
  ASSERT_NE(start, nullptr);

  // The first byte, one in the middle and the last of the six. Each has to give the whole resource
  // from its start, not the part from the address onwards.
  for (size_t at : {size_t{0}, size_t{3}, size_t{5}}) {
    SCOPED_TRACE("offset " + std::to_string(at));
    std::optional<std::span<const uint8_t>> found = kernel::FindResourceByAddress(start + at);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data(), start);
    EXPECT_EQ(found->size(), 6u);
  }
  // The padding after the data and the next entry's header belong to no
  // resource.
  EXPECT_FALSE(kernel::FindResourceByAddress(start + 6));
  EXPECT_FALSE(kernel::FindResourceByAddress(start + 8));
  EXPECT_FALSE(kernel::FindResourceByAddress(nullptr));
}

TEST_F(ResourceApi, TheMainModuleIsTheOnlyNamedModule) {
  HMODULE main = GetModuleHandleW(nullptr);
  // A null name asks for the main module, which exists without a call to Register; asking twice
  // has to give the same handle.
  EXPECT_NE(main, nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), main);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// ---- LoadStringW -----------------------------------------------------------

// A string bundle: sixteen counted strings; those not given are empty.
std::vector<uint8_t> Bundle(const std::vector<std::pair<int, std::u16string>>& strings) {
  ByteBuilder b;
  // Each string is a count word followed by that many units, without a terminator, and an empty
  // one is just a zero count. Strings are found by walking the counts, so all sixteen must be
  // present. An index outside 0-15 is dropped, and of two pairs with the same index the later
  // wins.
  for (int i = 0; i < 16; ++i) {
    std::u16string text;
    for (const auto& [index, s] : strings)
      if (index == i) text = s;
    b.Word(static_cast<uint16_t>(text.size())).Units(text);
  }
  return b.bytes();
}

TEST_F(ResourceApi, LoadStringFollowsTheBufferRules) {
  std::vector<uint8_t> cutBundle = Bundle({{0, u"cut"}});
  cutBundle.resize(10);  // bundle 3: string 32, the empty 33, then nothing
  // A string's bundle is id / 16 + 1 and its place in it id % 16. So 17 is place 1 of bundle 2, 40
  // is place 8 of bundle 3, beyond the cut, and 64 would be in bundle 5, which is not there.
  HMODULE module = Register({
      {uint16_t{6}, uint16_t{1}, 0x0411, Bundle({{1, u"Tarnel"}, {2, u"QUENDA"}})},
      {uint16_t{6}, uint16_t{2}, 0x0411, Bundle({{1, u"seventeen"}})},
      {uint16_t{6}, uint16_t{3}, 0x0411, cutBundle},
  });
  struct Case {
    const char* name;
    UINT id;
    int bufferMax;
    int answer;
    std::u16string text;  // the buffer's contents up to the terminator
    DWORD error;          // when the answer is 0
  };
  // The size counts the terminator: "QUENDA" needs 7, and with 6 it is cut to five units, which is
  // the answer. A size of 1 answers 0 like a failure but leaves the last error clear.
  const Case cases[] = {
      {"whole string", 1, 100, 6, u"Tarnel", 0},
      {"exactly fits", 2, 7, 6, u"QUENDA", 0},
      {"one unit short: cut", 2, 6, 5, u"QUEND", 0},
      {"room for the terminator only", 1, 1, 0, u"", 0},
      {"second bundle", 17, 100, 9, u"seventeen", 0},
      {"empty string in a bundle", 3, 100, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no such bundle", 64, 100, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"bundle cut short", 40, 100, 0, u"", ERROR_INVALID_DATA},
      {"whole string before the cut", 32, 100, 3, u"cut", 0},
      {"negative size", 1, -1, 0, u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[100];
    // Filled with '#' so that a missing terminator shows as extra characters in the comparison.
    // The first unit is zero, so a call that writes nothing, such as the one with a negative size,
    // reads as an empty string.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    buffer[0] = 0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadStringW(module, c.id, buffer, c.bufferMax), c.answer);
    EXPECT_EQ(std::u16string(buffer), c.text);
    EXPECT_EQ(GetLastError(), c.answer ? static_cast<DWORD>(ERROR_SUCCESS) : c.error);
  }
}

TEST_F(ResourceApi, LoadStringWithSizeZeroHandsBackAPointerIntoTheResource) {
  HMODULE module = Register({{uint16_t{6}, uint16_t{1}, 0x0411, Bundle({{1, u"Tarnel"}, {2, u"QUENDA"}})}});
  LPCWSTR text = nullptr;
  // With a size of 0 the buffer argument is taken as the address of a pointer, which receives the
  // place of the string; hence the cast of &text.
  EXPECT_EQ(LoadStringW(module, 2, reinterpret_cast<LPWSTR>(&text), 0), 6);
  ASSERT_NE(text, nullptr);
  // The length is passed because strings in a bundle are counted and not terminated.
  EXPECT_EQ(std::u16string(text, 6), u"QUENDA");
  EXPECT_TRUE(kernel::FindResourceByAddress(text));  // inside the bundle, not a copy

  // String 5 is in the bundle but empty. The answer is 0 and the caller's pointer is left as it
  // was.
  LPCWSTR untouched = nullptr;
  EXPECT_EQ(LoadStringW(module, 5, reinterpret_cast<LPWSTR>(&untouched), 0), 0);
  EXPECT_EQ(untouched, nullptr);
  SetLastError(ERROR_SUCCESS);
  // With a size other than 0 a null buffer is an error, not a request for a pointer.
  EXPECT_EQ(LoadStringW(module, 1, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
