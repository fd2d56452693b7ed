// End-to-end runs of the real program on its own Wayland screen under
// sway's headless backend with no input devices: no display, no GPU and
// no seat devices, as on a kiosk or a CI runner. The test looks at sway's
// tree of windows through swaymsg, types through a virtual keyboard
// (wtype) and closes through sway's kill; a small window of the test's own
// takes the front from the program for the second start to give it back.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_fixture.h"
#include "tests/support/sway_server.h"

// TARNEL_APP_ID and TARNEL_COVER_WINDOW (the test's own window) come from
// the build.

namespace {

using namespace e2e;
using testing_support::FindInPath;
using testing_support::SwayServer;
using testing_support::ViewsOf;

constexpr const char* kCoverAppId = "tarnel-test-cover";

class EndToEndOnSway : public EndToEnd {
 protected:
  void SetUp() override {
    if (FindInPath("sway").empty() || FindInPath("swaymsg").empty())
      GTEST_SKIP() << "sway is not installed (Debian package sway; tools/setup.sh test)";
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    for (std::string* folder : {&compositorDir_, &cacheHome_, &configHome_, &documents_}) {
      *folder = MakePrivateFolder("sway-run");
      ASSERT_FALSE(folder->empty()) << "cannot make the private folders";
    }
    std::string error;
    sway_ = SwayServer::Start(compositorDir_, &error);
    ASSERT_TRUE(sway_) << error;
  }

  void TearDown() override {
    sway_.reset();
    std::error_code ignored;
    for (const std::string* folder : {&compositorDir_, &cacheHome_, &configHome_, &documents_})
      if (!folder->empty()) std::filesystem::remove_all(*folder, ignored);
    EndToEnd::TearDown();
  }

  // The program on its own Wayland screen, on this sway only.
  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = sway_->socket();
    environment["TARNEL_HOST"] = "wayland";
    environment["XDG_CACHE_HOME"] = cacheHome_;
    environment["XDG_CONFIG_HOME"] = configHome_;
    environment["TARNEL_DOCUMENTS"] = documents_;
    return environment;
  }

  // A client of the test's own on this sway: `path` with `arguments`.
  std::unique_ptr<ChildProcess> StartClient(const std::string& path,
                                            const std::vector<std::string>& arguments) {
    SpawnOptions options;
    options.arguments = arguments;
    options.environment = {"WAYLAND_DISPLAY=" + sway_->socket(), "XDG_RUNTIME_DIR=" + runtimeDir_};
    std::string error;
    std::unique_ptr<ChildProcess> client = ChildProcess::Spawn(path, options, &error);
    EXPECT_TRUE(client) << error;
    return client;
  }

  // Types on the window that has the keyboard's focus, through a virtual
  // keyboard: each of `keys` pressed and let go in turn. The keyboard is
  // new to the seat each time, and a key it sends before the program has
  // taken the seat's new keyboard reaches nobody; so it waits first.
  testing::AssertionResult Press(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"-s", "500"};
    for (const std::string& key : keys) arguments.insert(arguments.end(), {"-k", key, "-s", "100"});
    std::unique_ptr<ChildProcess> wtype = StartClient(FindInPath("wtype"), arguments);
    if (!wtype) return testing::AssertionFailure() << "cannot start wtype";
    std::optional<ExitStatus> status = wtype->WaitForExit(kAnswerTimeout);
    if (!status || *status != ExitedWith(0))
      return testing::AssertionFailure() << "wtype failed: " << wtype->Stderr();
    return testing::AssertionSuccess();
  }

  // The one window of `pid` in sway's tree once `wanted` holds for it.
  std::optional<SwayServer::View> WaitForView(pid_t pid,
                                              const std::function<bool(const SwayServer::View&)>& wanted,
                                              ChildProcess* drained = nullptr) {
    std::optional<SwayServer::View> found;
    PollUntil(
        [&] {
          if (drained) drained->Stderr();  // a chatty child must not fill its pipe
          std::optional<std::vector<SwayServer::View>> views = sway_->Views();
          if (!views) return false;
          std::vector<SwayServer::View> of = ViewsOf(*views, pid);
          if (of.size() != 1 || !wanted(of[0])) return false;
          found = of[0];
          return true;
        },
        kStartTimeout);
    return found;
  }

  // What sway's tree says about the program's window, for messages.
  std::string DescribeTree() {
    std::optional<std::vector<SwayServer::View>> views = sway_->Views();
    if (!views) return "sway does not answer";
    std::string text;
    for (const SwayServer::View& view : *views)
      text += "[" + view.appId + " \"" + view.title + "\" pid " + std::to_string(view.pid) +
              (view.focused ? " focused" : "") + "] ";
    return text.empty() ? "no windows" : text;
  }

  std::string compositorDir_, cacheHome_, configHome_, documents_;
  std::unique_ptr<SwayServer> sway_;
};

bool IsOurs(const SwayServer::View& view) { return view.appId == TARNEL_APP_ID && view.title == kTitle; }

// The token the test's window got from sway, once it has said it.
bool ReadToken(ChildProcess& window, std::string* token) {
  const std::string& said = window.Stderr();
  size_t at = said.find("token ");
  size_t end = at == std::string::npos ? std::string::npos : said.find('\n', at);
  if (end == std::string::npos) return false;
  *token = said.substr(at + 6, end - at - 6);
  return true;
}

// With no input device at all the window shows under its app id and
// title, and the program runs; a score typed through a virtual keyboard
// is unsaved, so sway's kill (the window's close) asks about it: Cancel
// keeps the program and its window, and the next close answered No ends
// it with 0 and nothing said.
TEST_F(EndToEndOnSway, ShowsWithoutInputDevicesAndTheCloseAsksAboutAnUnsavedScore) {
  if (FindInPath("wtype").empty()) GTEST_SKIP() << "wtype is not installed (Debian package wtype)";
  std::unique_ptr<ChildProcess> program = Start();
  ASSERT_TRUE(program);
  std::optional<SwayServer::View> window =
      WaitForView(program->pid(), [](const SwayServer::View& view) { return IsOurs(view) && view.focused; });
  ASSERT_TRUE(window) << "no focused window of the program's app id and title: " << DescribeTree()
                      << "; the program " << (program->Running() ? "runs" : "ended") << ": "
                      << program->Stderr();

  // Return opens the keypad on the cursor's cell, 4 is typed, F1 is OK.
  ASSERT_TRUE(Press({"Return", "4", "F1"}));
  const std::string kill = "[pid=" + std::to_string(program->pid()) + "] kill";
  ASSERT_TRUE(sway_->Message({kill}));
  // The question has Yes in focus: twice Right is Cancel.
  ASSERT_TRUE(Press({"Right", "Right", "Return"}));
  ASSERT_TRUE(program->Running()) << "the close did not ask about the unsaved score: " << program->Stderr();
  EXPECT_TRUE(WaitForView(program->pid(), IsOurs)) << "Cancel did not keep the window: " << DescribeTree();

  ASSERT_TRUE(sway_->Message({kill}));
  ASSERT_TRUE(Press({"Right", "Return"}));  // No
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "No to saving did not end the program";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr(), "");
}

// A second start hands over to the running copy, which comes to the
// front in place of the window that took it: with the token its launcher
// gave it in either variable (the test's own window asks sway for one, as
// a launcher does), or with none, when the running copy asks sway for a
// token of its own.
TEST_F(EndToEndOnSway, ASecondStartBringsTheFirstCopysWindowToTheFront) {
  struct Case {
    const char* name;
    const char* variable;  // where the second start gets the token; null for none
  };
  const Case cases[] = {
      {"no token", nullptr},
      {"XDG_ACTIVATION_TOKEN", "XDG_ACTIVATION_TOKEN"},
      {"DESKTOP_STARTUP_ID", "DESKTOP_STARTUP_ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ChildProcess> first = Start({{"WAYLAND_DEBUG", "1"}});
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForView(
        first->pid(), [](const SwayServer::View& view) { return IsOurs(view) && view.focused; }, first.get()))
        << "the first copy's window did not show with the focus: " << DescribeTree();

    std::vector<std::string> coverArguments;
    if (c.variable) coverArguments.push_back("--token");
    std::unique_ptr<ChildProcess> cover = StartClient(TARNEL_COVER_WINDOW, coverArguments);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(WaitForView(
        cover->pid(), [](const SwayServer::View& view) { return view.appId == kCoverAppId && view.focused; },
        first.get()))
        << "the test's window did not take the focus: " << DescribeTree();
    ASSERT_TRUE(WaitForView(
        first->pid(), [](const SwayServer::View& view) { return !view.focused; }, first.get()))
        << DescribeTree();
    std::string token;
    if (c.variable) {
      ASSERT_TRUE(PollUntil([&] { return ReadToken(*cover, &token); }, kAnswerTimeout))
          << "sway gave the test's window no token: " << cover->Stderr();
    }

    std::map<std::string, std::string> settings;
    if (c.variable) settings[c.variable] = token;
    std::unique_ptr<ChildProcess> second = Start(settings);
    ASSERT_TRUE(second);
    std::optional<ExitStatus> status = second->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the second start did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status) << ": " << second->Stderr();
    EXPECT_TRUE(WaitForView(
        first->pid(), [](const SwayServer::View& view) { return IsOurs(view) && view.focused; }, first.get()))
        << "the first copy did not come to the front: " << DescribeTree();
    EXPECT_EQ(ViewsOf(sway_->Views().value_or(std::vector<SwayServer::View>{}), second->pid()).size(), 0u)
        << "the second start made a window";

    // The first copy activated its window with the second start's token,
    // or with one it asked for itself, and only then.
    const std::string& log = first->Stderr();
    if (c.variable) {
      EXPECT_NE(log.find(".activate(\"" + token + "\", wl_surface@"), std::string::npos)
          << "the first copy did not activate with the second start's token";
      EXPECT_EQ(log.find("get_activation_token("), std::string::npos)
          << "it asked for a token of its own as well";
    } else {
      EXPECT_NE(log.find("get_activation_token("), std::string::npos) << "it asked for no token of its own";
    }

    ASSERT_TRUE(first->Signal(SIGTERM));
    status = first->WaitForExit(kExitTimeout);
    ASSERT_TRUE(status) << "the first copy did not end";
    EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
    cover.reset();
  }
}

// The token a launcher starts the program with goes to its new window, as
// the protocol asks (sway gives a new window the focus anyway, so the
// request is what tells).
TEST_F(EndToEndOnSway, TheLaunchersTokenGoesToTheNewWindow) {
  std::unique_ptr<ChildProcess> launcher = StartClient(TARNEL_COVER_WINDOW, {"--token"});
  ASSERT_TRUE(launcher);
  std::string token;
  ASSERT_TRUE(PollUntil([&] { return ReadToken(*launcher, &token); }, kAnswerTimeout))
      << "sway gave the test's window no token: " << launcher->Stderr();

  std::unique_ptr<ChildProcess> program = Start({{"WAYLAND_DEBUG", "1"}, {"XDG_ACTIVATION_TOKEN", token}});
  ASSERT_TRUE(program);
  ASSERT_TRUE(WaitForView(
      program->pid(), [](const SwayServer::View& view) { return IsOurs(view) && view.focused; },
      program.get()))
      << "the window did not show with the focus: " << DescribeTree();
  const std::string& log = program->Stderr();
  const size_t mapped = log.find("xdg_toplevel@");
  const size_t activated = log.find(".activate(\"" + token + "\", wl_surface@");
  ASSERT_NE(activated, std::string::npos) << "the window was not activated with the launcher's token";
  EXPECT_LT(mapped, activated) << "activated before the window was made";
  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
}

}  // namespace
