// The host's settings: the window's scale fitted to the display, with one
// line on standard error when an asked scale does not fit.
#include "host/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(FitScale, TakesTheLargestThatFits) {
  struct Case {
    const char* name;
    int asked;
    int width, height;                // the screen
    int displayWidth, displayHeight;  // 0 x 0: unknown
    int scale;
    std::string warning;
  };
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
  unsetenv("TARNEL_HOST");
}

}  // namespace
