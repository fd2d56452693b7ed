// The host's table of screens: a screen is made by the name it was
// registered under, and only by that.
#include "host/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A screen that only says which maker made it.
class NamedScreen final : public host::Screen {
 public:
  explicit NamedScreen(int maker) : maker(maker) {}
  bool Open(int, int, const host::Settings&, std::string*) override { return true; }
  void Resize(int, int) override {}
  void SetTitle(std::u16string_view) override {}
  void SetClassName(std::u16string_view) override {}
  void SetMarginColor(uint32_t) override {}
  void Present(const gdi::Framebuffer&, const gdi::Rect&) override {}
  bool WaitEvent(host::Event*, int) override { return false; }
  void Wake() override {}
  void Raise(std::string_view) override {}
  void SetTextInput(bool) override {}
  void SetTextInputArea(const gdi::Rect&) override {}
  void CancelComposition() override {}
  uint32_t NowMilliseconds() override { return 0; }

  // MakeFirst stores 1 and MakeSecond 2; 0 must stay unused, since MakerOf returns it when the
  // table made no screen.
  int maker;
};

std::unique_ptr<host::Screen> MakeFirst() { return std::make_unique<NamedScreen>(1); }
std::unique_ptr<host::Screen> MakeSecond() { return std::make_unique<NamedScreen>(2); }

// The maker of a screen the table made; 0 when it made none.
int MakerOf(std::string_view name) {
  std::unique_ptr<host::Screen> screen = host::CreateScreen(name);
  // The cast is unchecked, so MakerOf may be asked only for names whose maker returns a
  // NamedScreen; a name registered with another kind of screen would make this undefined
  // behaviour.
  return screen ? static_cast<NamedScreen&>(*screen).maker : 0;
}

TEST(ScreenTable, MakesTheScreenOfEachRegisteredNameAndNoOther) {
  host::RegisterScreen("first", &MakeFirst);
  host::RegisterScreen("second", &MakeSecond);
  struct Case {
    const char* name;
    int maker;
  };
  // The two names that come close to "first" pin an exact match: "firs" is only a prefix of it and
  // "First" differs in case, so both must give 0.
  const Case cases[] = {
      {"first", 1}, {"second", 2}, {"third", 0}, {"", 0}, {"firs", 0}, {"First", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakerOf(c.name), c.maker);
  }
}

TEST(ScreenTable, RegisteringANameAgainReplacesItsMaker) {
  host::RegisterScreen("screen", &MakeFirst);
  EXPECT_EQ(MakerOf("screen"), 1);
  // The same name with the other maker: the answer must go from 1 to 2, so a table that kept the
  // first registration would fail here.
  host::RegisterScreen("screen", &MakeSecond);
  EXPECT_EQ(MakerOf("screen"), 2);
}

TEST(ScreenTable, EveryScreenIsANewOne) {
  host::RegisterScreen("screen", &MakeFirst);
  std::unique_ptr<host::Screen> a = host::CreateScreen("screen");
  // The first screen is still held while the second is made; were it freed before, the allocator
  // could give out the same address again and the comparison below would fail for no reason.
  std::unique_ptr<host::Screen> b = host::CreateScreen("screen");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
}

}  // namespace
