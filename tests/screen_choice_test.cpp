// The choice of screen: what TARNEL_HOST asks for, whether a Wayland
// display answers and decorates, and whether there is an X display,
// decide between the Wayland screen and the SDL one on X11; the Wayland
// display is connected to only when a socket is there and the choice
// depends on it. And where the Wayland socket is looked for.
#include "host/screen_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using host::ChosenScreen;
using host::ScreenChoice;
using host::WaylandAnswer;

TEST(DecideScreen, ChoosesByTheDisplaysAndTheUsersAsking) {
  constexpr auto kNone = std::nullopt;
  struct Case {
    const char* name;
    ScreenChoice asked;
    bool x11;                             // DISPLAY set
    bool socket;                          // a Wayland socket is there
    std::optional<WaylandAnswer> answer;  // what connecting finds
    ChosenScreen chosen;
    std::string error;
    bool connects;  // whether the choice connected
  };
  const std::string noSocket = "no Wayland display: no socket at /run/wayland-0";
  const std::string refused = "cannot open the Wayland display: Connection refused";
  const Case cases[] = {
      // Unasked: the Wayland screen where a display answers and either no
      // X display is there or the compositor decorates.
      {"wayland alone", ScreenChoice::Unasked, false, true, WaylandAnswer::Plain, ChosenScreen::Wayland, "",
       true},
      {"wayland alone, decorating", ScreenChoice::Unasked, false, true, WaylandAnswer::Decorating,
       ChosenScreen::Wayland, "", true},
      {"both, decorating", ScreenChoice::Unasked, true, true, WaylandAnswer::Decorating,
       ChosenScreen::Wayland, "", true},
      {"both, no decorations: the title bar through X11", ScreenChoice::Unasked, true, true,
       WaylandAnswer::Plain, ChosenScreen::X11, "", true},
      {"x11 alone: no connection tried", ScreenChoice::Unasked, true, false, kNone, ChosenScreen::X11, "",
       false},
      {"nothing: SDL says what X11 lacks", ScreenChoice::Unasked, false, false, kNone, ChosenScreen::X11, "",
       false},
      {"module missing, x11 there: silently x11", ScreenChoice::Unasked, true, true,
       WaylandAnswer::Unloadable, ChosenScreen::X11, "", true},
      {"module missing, no x11", ScreenChoice::Unasked, false, true, WaylandAnswer::Unloadable,
       ChosenScreen::None, "cannot load the Wayland screen: gone", true},
      {"stale socket, x11 there", ScreenChoice::Unasked, true, true, WaylandAnswer::Silent, ChosenScreen::X11,
       "", true},
      {"stale socket, no x11", ScreenChoice::Unasked, false, true, WaylandAnswer::Silent, ChosenScreen::None,
       refused, true},
      // Asked for Wayland: that screen or the reason it cannot be.
      {"wayland asked, plain, x11 there", ScreenChoice::Wayland, true, true, WaylandAnswer::Plain,
       ChosenScreen::Wayland, "", true},
      {"wayland asked, decorating", ScreenChoice::Wayland, false, true, WaylandAnswer::Decorating,
       ChosenScreen::Wayland, "", true},
      {"wayland asked, no socket", ScreenChoice::Wayland, true, false, kNone, ChosenScreen::None,
       "TARNEL_HOST=wayland, but " + noSocket, false},
      {"wayland asked, refused", ScreenChoice::Wayland, true, true, WaylandAnswer::Silent, ChosenScreen::None,
       "TARNEL_HOST=wayland, but " + refused, true},
      {"wayland asked, module missing", ScreenChoice::Wayland, true, true, WaylandAnswer::Unloadable,
       ChosenScreen::None, "TARNEL_HOST=wayland, but cannot load the Wayland screen: gone", true},
      // Asked for X11: never a connection to Wayland.
      {"x11 asked, decorating wayland there", ScreenChoice::X11, true, true, kNone, ChosenScreen::X11, "",
       false},
      {"x11 asked, wayland alone", ScreenChoice::X11, false, true, kNone, ChosenScreen::X11, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::DisplaysFound displays;
    displays.x11 = c.x11;
    displays.waylandSocket = c.socket;
    if (!c.socket) displays.noWayland = noSocket;
    int connects = 0;
    host::ScreenDecision decision = host::DecideScreen(c.asked, displays, [&](std::string* why) {
      ++connects;
      WaylandAnswer answer = c.answer.value_or(WaylandAnswer::Silent);
      if (answer == WaylandAnswer::Unloadable) *why = "cannot load the Wayland screen: gone";
      if (answer == WaylandAnswer::Silent) *why = refused;
      return answer;
    });
    EXPECT_EQ(decision.screen, c.chosen);
    EXPECT_EQ(decision.error, c.error);
    EXPECT_EQ(connects, c.connects ? 1 : 0);
  }
}

// A listening socket at `path`, as a compositor's.
int ListenAt(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

void SetOrUnset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// The socket is looked for where libwayland-client connects, and only a
// socket counts; DISPLAY counts when it names something.
TEST(FindDisplays, LooksWhereLibwaylandConnects) {
  std::string dir = (std::filesystem::temp_directory_path() / "tarnel-choice-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(dir.data()));
  int fd = ListenAt(dir + "/wayland-0");
  ASSERT_GE(fd, 0);
  int other = ListenAt(dir + "/other");
  ASSERT_GE(other, 0);
  {
    std::FILE* plain = std::fopen((dir + "/plain").c_str(), "w");
    ASSERT_TRUE(plain);
    std::fclose(plain);
  }
  const std::string absolute = dir + "/other";
  struct Case {
    const char* name;
    const char* display;         // DISPLAY
    const char* waylandDisplay;  // WAYLAND_DISPLAY
    const char* runtimeDir;      // XDG_RUNTIME_DIR
    const char* waylandSocket;   // WAYLAND_SOCKET
    bool x11;
    bool socket;
    std::string noWayland;
  };
  const Case cases[] = {
      {"the default wayland-0", nullptr, nullptr, dir.c_str(), nullptr, false, true, ""},
      {"a name in the runtime folder", ":1", "other", dir.c_str(), nullptr, true, true, ""},
      {"an absolute path", nullptr, absolute.c_str(), "/nonexistent", nullptr, false, true, ""},
      {"a file that is no socket", nullptr, "plain", dir.c_str(), nullptr, false, false,
       "no Wayland display: no socket at " + dir + "/plain"},
      {"nothing there", ":0", "missing", dir.c_str(), nullptr, true, false,
       "no Wayland display: no socket at " + dir + "/missing"},
      {"an empty name", nullptr, "", dir.c_str(), nullptr, false, false,
       "no Wayland display: no socket at " + dir + "/"},
      {"no runtime folder", "", nullptr, nullptr, nullptr, false, false,
       "no Wayland display: XDG_RUNTIME_DIR is not set"},
      {"a socket handed down", nullptr, "missing", nullptr, "3", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOrUnset("DISPLAY", c.display);
    SetOrUnset("WAYLAND_DISPLAY", c.waylandDisplay);
    SetOrUnset("XDG_RUNTIME_DIR", c.runtimeDir);
    SetOrUnset("WAYLAND_SOCKET", c.waylandSocket);
    host::DisplaysFound found = host::FindDisplays();
    EXPECT_EQ(found.x11, c.x11);
    EXPECT_EQ(found.waylandSocket, c.socket);
    EXPECT_EQ(found.noWayland, c.noWayland);
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "WAYLAND_SOCKET"}) unsetenv(name);
  close(fd);
  close(other);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
