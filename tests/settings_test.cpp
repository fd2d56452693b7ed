// The host's settings: the window's scale fitted to the display, with one
// line on standard error when an asked scale does not fit; and the
// launcher's activation token.
#include "host/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/activation_token.h"

namespace {

// Runs three host functions over tables of cases: fitting the window's scale, choosing the screen
// from the environment, and taking the activation token. Each case hands the function a stream in
// memory where the program would use standard error, then compares both the result and the whole
// text written. A case with an empty warning therefore demands silence, and a second line would
// fail any case. The two tests that read the environment prepare their variables before every
// call, so no case depends on the one before it.
TEST(FitScale, TakesTheLargestThatFits) {
  struct Case {
    const char* name;
    int asked;
    int width, height;                // the screen
    int displayWidth, displayHeight;  // 0 x 0: unknown
    int scale;
    std::string warning;
  };
  // An asked scale of 0 means none was asked. The smaller quotient decides: 240 x 320 on 1920 x
  // 1080 gives 1920 / 240 = 8 and 1080 / 320 = 3, so 3. On 400 x 300 the height gives 0, yet the
  // result stays at 1. An exact fit counts as fitting: 4 x 320 = 1280. With an unknown display an
  // asked scale is kept unchecked.
  const Case cases[] = {
      {"unasked: 3 on a large display", 0, 240, 320, 1920, 1080, 3, ""},
      {"unasked: 2 on 1024 x 768", 0, 240, 320, 1024, 768, 2, ""},
      {"unasked: 1 on a small display", 0, 240, 320, 400, 300, 1, ""},
      {"unasked, landscape", 0, 320, 240, 1024, 768, 3, ""},
      {"unasked on an unknown display", 0, 240, 320, 0, 0, 1, ""},
      {"asked and fitting", 4, 240, 320, 1920, 1280, 4, ""},
      {"asked 16 on 1024 x 768", 16, 240, 320, 1024, 768, 2,
       "tarnel: TARNEL_SCALE=16 makes a 3840x5120 window, larger than the 1024x768 display; using 2\n"},
      {"asked 2 on a display smaller than the screen", 2, 240, 320, 200, 200, 1,
       "tarnel: TARNEL_SCALE=2 makes a 480x640 window, larger than the 200x200 display; using 1\n"},
      {"asked on an unknown display", 16, 240, 320, 0, 0, 16, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* warnings = open_memstream(&text, &size);
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(host::FitScale(c.asked, c.width, c.height, c.displayWidth, c.displayHeight, warnings), c.scale);
    // The stream sets text and size only when it is flushed or closed, so it must be closed before
    // they are read. The buffer then belongs to the test, which frees it.
    std::fclose(warnings);
    EXPECT_EQ(std::string(text, size), c.warning);
    std::free(text);
  }
}

// TARNEL_HOST names the screen: wayland or x11; anything else is said
// once and leaves the choice as unasked.
TEST(ReadSettings, TarnelHostChoosesTheScreen) {
  struct Case {
    const char* name;
    // Unset and empty are different cases: null gives no warning, while an empty value is warned
    // about like any other wrong one.
    const char* value;  // null: unset
    host::ScreenChoice screen;
    std::string warning;
  };
  const std::string wrong = "tarnel: TARNEL_HOST must be wayland or x11; choosing by the displays there\n";
  const Case cases[] = {
      {"unset", nullptr, host::ScreenChoice::Unasked, ""},
      {"wayland", "wayland", host::ScreenChoice::Wayland, ""},
      {"x11", "x11", host::ScreenChoice::X11, ""},
      {"another case", "Wayland", host::ScreenChoice::Unasked, wrong},
      {"empty", "", host::ScreenChoice::Unasked, wrong},
      {"sdl is no choice", "sdl", host::ScreenChoice::Unasked, wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable is removed for the null case, not merely left alone, because the test may have
    // inherited a value from whoever started it.
    if (c.value)
      setenv("TARNEL_HOST", c.value, 1);
    else
      unsetenv("TARNEL_HOST");
    char* text = nullptr;
    size_t size = 0;
    std::FILE* warnings = open_memstream(&text, &size);
    ASSERT_NE(warnings, nullptr);
    host::Settings settings = host::ReadSettings(warnings);
    std::fclose(warnings);
    EXPECT_EQ(settings.screen, c.screen);
    EXPECT_EQ(std::string(text, size), c.warning);
    std::free(text);
  }
  // The last case leaves "sdl" set, which later tests in this process would otherwise inherit.
  unsetenv("TARNEL_HOST");
}

// The launcher's token: XDG_ACTIVATION_TOKEN before DESKTOP_STARTUP_ID,
// only when it is a token, and both taken out of the environment in every
// case so that no process started later passes them on.
TEST(TakeActivationToken, TakesTheLaunchersTokenOutOfTheEnvironment) {
  struct Case {
    const char* name;
    const char* activation;  // XDG_ACTIVATION_TOKEN; null: unset
    const char* startup;     // DESKTOP_STARTUP_ID
    std::string token;
    std::string warning;
  };
  // The cases keep only pointers into these two strings, so they must be declared first and
  // outlive the table.
  const std::string longest(255, 'a'), tooLong(256, 'a');
  const Case cases[] = {
      {"neither", nullptr, nullptr, "", ""},
      {"an activation token", "9f1c2e7d", nullptr, "9f1c2e7d", ""},
      {"a startup id", nullptr, "kwin-1234-host-tarnel-0_TIME5678", "kwin-1234-host-tarnel-0_TIME5678", ""},
      {"both: the activation token", "9f1c2e7d", "kwin-1234_TIME5678", "9f1c2e7d", ""},
      {"an empty one gives way to the other", "", "kwin-1234_TIME5678", "kwin-1234_TIME5678", ""},
      {"the longest", longest.c_str(), nullptr, longest, ""},
      {"one byte too long", tooLong.c_str(), nullptr, "",
       "tarnel: XDG_ACTIVATION_TOKEN is not 1 to 255 bytes of printable ASCII; ignored\n"},
      {"a control character", "abc\x1b[2J", nullptr, "",
       "tarnel: XDG_ACTIVATION_TOKEN is not 1 to 255 bytes of printable ASCII; ignored\n"},
      {"a space", nullptr, "abc def", "",
       "tarnel: DESKTOP_STARTUP_ID is not 1 to 255 bytes of printable ASCII; ignored\n"},
      {"a byte beyond ASCII", nullptr, "caf\xC3\xA9", "",
       "tarnel: DESKTOP_STARTUP_ID is not 1 to 255 bytes of printable ASCII; ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are written for each case, null meaning removed. A failed assertion ends the
    // test, since a half-prepared environment would make the result meaningless.
    for (auto [name, value] :
         {std::pair{"XDG_ACTIVATION_TOKEN", c.activation}, {"DESKTOP_STARTUP_ID", c.startup}}) {
      if (value)
        ASSERT_EQ(setenv(name, value, 1), 0);
      else
        ASSERT_EQ(unsetenv(name), 0);
    }
    char* text = nullptr;
    size_t size = 0;
    std::FILE* warnings = open_memstream(&text, &size);
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(host::TakeActivationToken(warnings), c.token);
    std::fclose(warnings);
    EXPECT_EQ(std::string(text, size), c.warning);
    std::free(text);
    // Checked for refused tokens too, and when both were set but only one was used.
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  }
}

}  // namespace
