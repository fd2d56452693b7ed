// The pointer's image read from a cursor theme's Xcursor file: the image
// of the nearest size (an animated cursor's first frame), nothing from a
// file that is no cursor or is cut short, and the theme found on the
// search path directly or through the themes it inherits from.
#include "host/wayland/cursor_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One image for CursorFile to write. nominal is the size the reader chooses by; width and height
// decide how many pixels are written.
struct Image {
  uint32_t nominal;
  uint32_t width, height, hotX, hotY;
  uint32_t firstPixel;  // the rest are firstPixel + 1, + 2, ...
};

void Put(std::vector<unsigned char>& bytes, uint32_t word) {
  // The lowest byte goes first, the order an Xcursor file keeps: 0x10000 is written as 00 00 01
  // 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(word >> shift));
}

// An Xcursor file of the images, in their order.
std::vector<unsigned char> CursorFile(const std::vector<Image>& images) {
  std::vector<unsigned char> bytes;
  Put(bytes, 0x72756358);  // "Xcur"
  Put(bytes, 16);
  Put(bytes, 0x10000);
  Put(bytes, static_cast<uint32_t>(images.size()));
  // The first chunk follows the 16-byte header and the table's 12-byte entries: with two images it
  // starts at 16 + 24 = 40.
  uint32_t position = 16 + 12 * static_cast<uint32_t>(images.size());
  for (const Image& image : images) {
    Put(bytes, 0xfffd0002);
    Put(bytes, image.nominal);
    Put(bytes, position);
    // A chunk is nine header words and four bytes a pixel. A 24 x 24 image takes 36 + 2304 = 2340
    // bytes, so the next starts at 40 + 2340 = 2380. This sum must match what the second loop
    // writes, or the table points into the middle of a chunk.
    position += 36 + 4 * image.width * image.height;
  }
  for (const Image& image : images) {
    // The chunk repeats the type and nominal size of its table entry. The leading 36 is the length
    // of this header, the 1 its version and the 50 the frame's delay in milliseconds.
    for (uint32_t word :
         {36u, 0xfffd0002u, image.nominal, 1u, image.width, image.height, image.hotX, image.hotY, 50u})
      Put(bytes, word);
    for (uint32_t i = 0; i < image.width * image.height; ++i) Put(bytes, image.firstPixel + i);
  }
  return bytes;
}

int MemoryFile(const std::vector<unsigned char>& bytes) {
  int fd = memfd_create("cursor", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  // The write leaves the descriptor's offset at the end of the file, so a reader has to go to the
  // start itself. The caller closes the descriptor.
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// The pixel values of the two do not overlap (0x1000 to 0x123F, 0x2000 to 0x28FF), so the first
// pixel tells which image was read.
const std::vector<Image> kTwoSizes = {{24, 24, 24, 4, 5, 0x1000}, {48, 48, 48, 8, 10, 0x2000}};

TEST(CursorFile, ReadsTheImageOfTheNearestSize) {
  struct Case {
    const char* name;
    std::vector<Image> images;
    int asked;
    uint32_t width, hotX, hotY, firstPixel;
  };
  // The distance to the nominal size decides: 30 is 6 from 24 and 18 from 48, while 40 is 16 and 8
  // away. The two animation frames tie at 32, and the earlier in the file has to win.
  const Case cases[] = {
      {"the size asked", kTwoSizes, 48, 48, 8, 10, 0x2000},
      {"the smaller, nearer", kTwoSizes, 30, 24, 4, 5, 0x1000},
      {"the larger, nearer", kTwoSizes, 40, 48, 8, 10, 0x2000},
      {"larger than any", kTwoSizes, 96, 48, 8, 10, 0x2000},
      {"an animation's first frame",
       {{32, 32, 32, 1, 2, 0x3000}, {32, 32, 32, 3, 4, 0x4000}},
       32,
       32,
       1,
       2,
       0x3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = MemoryFile(CursorFile(c.images));
    std::optional<host::CursorImage> image = host::ReadCursorFile(fd, c.asked);
    close(fd);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, static_cast<int>(c.width));
    // The images that are asked for are square, so the width serves as the expected height too.
    EXPECT_EQ(image->height, static_cast<int>(c.width));
    EXPECT_EQ(image->hotX, static_cast<int>(c.hotX));
    EXPECT_EQ(image->hotY, static_cast<int>(c.hotY));
    ASSERT_EQ(image->pixels.size(), static_cast<size_t>(c.width) * c.width);
    EXPECT_EQ(image->pixels.front(), c.firstPixel);
    // Pixels count up by one, so the 24 x 24 image ends at 0x1000 + 575 = 0x123F. Together with
    // the first pixel this shows rows skipped or read from a wrong offset.
    EXPECT_EQ(image->pixels.back(), c.firstPixel + c.width * c.width - 1);
  }
}

TEST(CursorFile, ReadsNothingFromAFileThatIsNoCursorOrIsCutShort) {
  const std::vector<unsigned char> whole = CursorFile(kTwoSizes);
  auto changed = [&whole](size_t at, unsigned char value) {
    std::vector<unsigned char> bytes = whole;
    bytes[at] = value;
    return bytes;
  };
  auto cut = [&whole](size_t size) {
    return std::vector<unsigned char>(whole.begin(), whole.begin() + size);
  };
  // The offset of the 48 x 48 image's chunk, 2380. From there the type is at 4, the width at 16
  // and the hot spot's x at 24.
  const size_t secondImage = 16 + 24 + 36 + 4 * 24 * 24;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  // Changing the lowest byte is enough because the words are small: the table's count goes from 2
  // to 0, the width from 48 to 0, the hot spot's x from 8 to 49, past the width of 48. A cut at 30
  // falls in the second table entry, bytes 28 to 39.
  const Case cases[] = {
      {"empty", {}},
      {"another magic", changed(0, 'x')},
      {"no entries", changed(12, 0)},
      {"cut in its table", cut(30)},
      {"cut in the image's header", cut(secondImage + 20)},
      {"cut in the image's pixels", cut(whole.size() - 1)},
      {"a chunk that is no image", changed(secondImage + 4, 0)},
      {"an image of width 0", changed(secondImage + 16, 0)},
      {"a hot spot outside", changed(secondImage + 24, 49)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = MemoryFile(c.bytes);
    // Size 48 picks the second image, the one the cases damage; at 24 the first, still whole,
    // would be the nearest.
    EXPECT_FALSE(host::ReadCursorFile(fd, 48));
    close(fd);
  }
}

class CursorTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnel-cursor-XXXXXX";
    // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array and
    // root_ is set only afterwards.
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    const char* path = std::getenv("XCURSOR_PATH");
    // The value is copied because setenv below may invalidate the pointer. hadPath_ tells an unset
    // variable from an empty one, so TearDown can put back either.
    if (path) savedPath_ = path;
    hadPath_ = path != nullptr;
    setenv("XCURSOR_PATH", (root_ + "/first:" + root_ + "/second").c_str(), 1);
  }
  void TearDown() override {
    if (hadPath_)
      setenv("XCURSOR_PATH", savedPath_.c_str(), 1);
    else
      unsetenv("XCURSOR_PATH");
    std::filesystem::remove_all(root_);
  }

  // Makes a theme's cursors folder. Empty inherits leaves out index.theme and an empty leftPointer
  // leaves out left_ptr, so a theme can have either, both or neither.
  void Theme(const std::string& folder, const std::string& theme, const std::string& inherits,
             const std::vector<unsigned char>& leftPointer) {
    std::filesystem::create_directories(root_ + "/" + folder + "/" + theme + "/cursors");
    if (!inherits.empty())
      std::ofstream(root_ + "/" + folder + "/" + theme + "/index.theme")
          << "[Icon Theme]\nName=" << theme << "\nInherits=" << inherits << "\n";
    if (!leftPointer.empty()) {
      std::ofstream out(root_ + "/" + folder + "/" + theme + "/cursors/left_ptr", std::ios::binary);
      out.write(reinterpret_cast<const char*>(leftPointer.data()),
                static_cast<std::streamsize>(leftPointer.size()));
    }
  }

  std::string root_;
  std::string savedPath_;
  bool hadPath_ = false;
};

TEST_F(CursorTheme, FindsTheCursorInTheThemeOrTheThemesItInherits) {
  // The first pixel marks whose file was read: 0x100 is plain's, 0x200 is parent's.
  Theme("first", "plain", "", CursorFile({{24, 24, 24, 1, 1, 0x100}}));
  // The first name in the list has no folder, so the search must go on to the second and drop the
  // space before it.
  Theme("first", "child", "missing, parent", {});
  Theme("second", "parent", "", CursorFile({{24, 24, 24, 2, 2, 0x200}}));
  // The two name each other, so a search that did not stop at a theme already visited, or at some
  // depth, would not end.
  Theme("first", "loop", "loop2", {});
  Theme("second", "loop2", "loop", {});
  Theme("second", "default", "plain", {});
  struct Case {
    const char* name;
    const char* theme;
    bool found;
    uint32_t firstPixel;
  };
  // The last name, joined to either folder of the path, leads to plain's real cursor. It finds
  // nothing only if the name itself is refused.
  const Case cases[] = {
      {"in the theme", "plain", true, 0x100},
      {"through the second inherited theme, in the second folder", "child", true, 0x200},
      {"no theme given: default, which inherits", nullptr, true, 0x100},
      {"themes that inherit each other", "loop", false, 0},
      {"no such theme", "none", false, 0},
      {"a name with a slash", "../first/plain", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<host::CursorImage> image = host::LoadThemeCursor(c.theme, "left_ptr", 24);
    ASSERT_EQ(image.has_value(), c.found);
    if (image) {
      EXPECT_EQ(image->pixels.front(), c.firstPixel);
    }
  }
}

}  // namespace
