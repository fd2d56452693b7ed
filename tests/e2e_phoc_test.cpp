// End-to-end journeys of the real program on a phone's session: phoc of
// the test's own (its X11 backend, in an Xvfb of the test's own) with a
// 720 x 1440 panel at scale 2, and squeekboard, the on-screen keyboard,
// which comes up while a text field has the focus; the program on its
// own Wayland screen. Text goes in through the compositor's virtual
// keyboard (wtype) and through phoc's own keyboard (XTEST keys on its
// output window), with the text input on and squeekboard as its input
// method; what the fields took is read back from the saved file.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>

#include "tests/support/e2e_fixture.h"
#include "tests/support/phoc_server.h"

namespace {

using namespace e2e;
using testing_support::PhocServer;

// The panel: the window fills it, and the device screen goes at scale 3
// (720 / 240) from (0, 240) until the keyboard takes the panel's bottom.
constexpr int kPanelWidth = 720, kPanelHeight = 1440;
constexpr int kScale = 3, kTop = 240;

// Keys of squeekboard's "us" layout (squeekboard 1.21) on the panel: four
// rows of keys in its bottom 430 pixels, the top row's ten keys 72 pixels
// apart, the erase key at the third row's right end.
struct OnScreenKey {
  const char* name;
  int x, y;
};
constexpr OnScreenKey kKeyC{"c", 286, 1280}, kKeyY{"y", 394, 1074}, kKeyZ{"z", 140, 1280},
    kKeyErase{"erase", 666, 1280};

class EndToEndOnPhoc : public EndToEnd {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EndToEnd::SetUp());
    compositorDir_ = MakePrivateFolder("phoc");
    documents_ = MakePrivateFolder("documents");
    ASSERT_FALSE(compositorDir_.empty() || documents_.empty()) << "cannot make the private folders";
    std::string error;
    xvfb_ = XvfbServer::Start(&error);
    ASSERT_TRUE(xvfb_) << error;
    x_ = X11Client::Connect(xvfb_->display(), &error);
    ASSERT_TRUE(x_) << error;
    phoc_ = PhocServer::Start(xvfb_->display(), compositorDir_, PhocServer::Output{}, &error);
    if (!phoc_ && error.find("is not installed") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_TRUE(phoc_) << error;
    // phoc's output window is the display's one window, of the panel's size.
    ASSERT_TRUE(PollUntil(
        [&] {
          for (XWindowId window : x_->StackingOrder())
            if (auto geometry = x_->Geometry(window); geometry && geometry->viewable &&
                                                      geometry->width == kPanelWidth &&
                                                      geometry->height == kPanelHeight)
              output_ = window;
          return output_ != 0;
        },
        kStartTimeout))
        << "phoc's output window did not come up";
  }

  void TearDown() override {
    program_.reset();
    phoc_.reset();
    x_.reset();
    xvfb_.reset();
    std::error_code ignored;
    for (const std::string* folder : {&compositorDir_, &documents_})
      if (!folder->empty()) std::filesystem::remove_all(*folder, ignored);
    EndToEnd::TearDown();
  }

  // The program on its own Wayland screen, with no X display, and folders
  // of its own for everything it keeps.
  std::map<std::string, std::string> BaseEnvironment() const override {
    std::map<std::string, std::string> environment = EndToEnd::BaseEnvironment();
    environment["WAYLAND_DISPLAY"] = phoc_->socket();
    environment["TARNEL_HOST"] = "wayland";
    environment["TARNEL_DOCUMENTS"] = documents_;
    environment["XDG_CONFIG_HOME"] = home_ + "/.config";
    environment["XDG_CACHE_HOME"] = home_ + "/.cache";
    return environment;
  }

  // Whether the panel shows the grid's cursor cell at the full panel's fit.
  bool ShowsGrid() {
    std::optional<Image> image = x_->Capture(output_);
    if (!image || image->width != kPanelWidth || image->height != kPanelHeight) return false;
    for (int y = kCursorInterior.top; y < kCursorInterior.bottom; ++y)
      for (int x = kCursorInterior.left; x < kCursorInterior.right; ++x)
        if (image->At(x * kScale, kTop + y * kScale) != kHighlight) return false;
    return true;
  }

  // Waits until the on-screen keyboard's visibility is `visible`.
  testing::AssertionResult KeyboardBecomes(bool visible, const std::string& when) {
    std::optional<bool> last;
    if (PollUntil(
            [&] {
              // The program's protocol log is read as it comes, so that
              // its pipe never fills and stops it.
              if (program_) program_->Stderr();
              last = phoc_->KeyboardVisible();
              return last == visible;
            },
            kAnswerTimeout))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the on-screen keyboard is "
                                       << (!last   ? "not answering"
                                           : *last ? "shown"
                                                   : "hidden")
                                       << " " << when;
  }

  // Keys pressed in order on phoc's own keyboard.
  testing::AssertionResult Press(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      if (!x_->PressKey(output_, key)) return testing::AssertionFailure() << "cannot press " << key;
    return testing::AssertionSuccess();
  }

  std::string compositorDir_;
  std::string documents_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<X11Client> x_;  // declared after the server: ends before it
  std::unique_ptr<PhocServer> phoc_;
  XWindowId output_ = 0;
  std::unique_ptr<ChildProcess> program_;
};

// The names and the Save dialog's field bring the on-screen keyboard up
// while they have the focus, and OK takes it down; Tab from field to field
// keeps it up. Text typed through the virtual keyboard and through the
// compositor's own keyboard, each with the text input on, goes into the
// fields once; the on-screen keyboard's letters come as the input
// method's commits, and its erase key takes the last one back: the saved
// file holds exactly the typed names, under the typed path.
TEST_F(EndToEndOnPhoc, FieldsBringTheOnScreenKeyboardUpAndTakeTypedTextOnce) {
  // WAYLAND_DEBUG=1 logs the protocol on the program's standard error.
  program_ = Start({{"WAYLAND_DEBUG", "1"}});
  ASSERT_TRUE(program_);
  ChildProcess* program = program_.get();
  bool grid = false;
  PollUntil(
      [&] {
        grid = ShowsGrid();
        return grid || !program->Running();
      },
      kStartTimeout);
  ASSERT_TRUE(grid) << "the grid did not show at scale 3 from (0, 240); the program "
                    << (program->Running() ? "runs" : "ended") << "\n"
                    << program->Stderr() << phoc_->Logs();
  ASSERT_TRUE(WaitUntilQuiet(program->pid(), 200ms, kStartTimeout)) << "the program never rests";
  ASSERT_TRUE(KeyboardBecomes(false, "over the grid"));

  // The names dialog: Tools, up to its last item.
  ASSERT_TRUE(Press({"F2", "Up", "Return"}));
  ASSERT_TRUE(KeyboardBecomes(true, "with the names dialog's field in focus")) << phoc_->Logs();
  std::string error;
  ASSERT_TRUE(phoc_->TypeVirtually("Ann", &error)) << error;
  ASSERT_TRUE(Press({"Tab"}));
  ASSERT_TRUE(x_->PressShiftedKey(output_, "b"));
  ASSERT_TRUE(Press({"o", "b", "Tab"}));
  // Each tap once the last one reached the program: the letters come as
  // the input method's commits, the erase key as a key of squeekboard's
  // virtual keyboard, two ways that do not keep each other's order.
  for (const OnScreenKey& key : {kKeyC, kKeyY, kKeyZ, kKeyErase}) {
    const size_t before = program->Stderr().size();
    ASSERT_TRUE(x_->Click(output_, key.x, key.y)) << "cannot tap " << key.name;
    const std::string committed = std::string("commit_string(\"") + key.name + "\")";
    ASSERT_TRUE(PollUntil(
        [&] {
          const std::string& log = program->Stderr();
          if (key.name != kKeyErase.name) return log.find(committed, before) != std::string::npos;
          size_t press = log.find(".key(", before);
          return press != std::string::npos && log.find(".key(", press + 1) != std::string::npos;
        },
        kAnswerTimeout))
        << "the tap on squeekboard's " << key.name << " did not reach the program";
  }
  ASSERT_TRUE(KeyboardBecomes(true, "after Tab to the next field"));
  ASSERT_TRUE(Press({"F1"}));  // OK
  ASSERT_TRUE(KeyboardBecomes(false, "after OK on the names dialog"));

  // Save As: File, down to its second item; the path typed virtually.
  ASSERT_TRUE(Press({"F1", "Down", "Return"}));
  ASSERT_TRUE(KeyboardBecomes(true, "with the Save dialog's field in focus"));
  ASSERT_TRUE(phoc_->TypeVirtually(documents_ + "/round", &error)) << error;
  ASSERT_TRUE(Press({"F1"}));  // 保存
  const std::string savedPath = documents_ + "/round.txt";
  std::optional<std::string> saved = WaitForWrittenFile(savedPath);
  ASSERT_TRUE(saved) << savedPath << " was not written: the path was not typed once, letter for letter";
  EXPECT_EQ(saved->substr(0, saved->find('\n') + 1), "Ann,Bob,cy,\r\n");
  EXPECT_NE(program->Stderr().find("commit_string(\"c\")"), std::string::npos)
      << "the on-screen keyboard's letter did not come as the input method's commit";
  ASSERT_TRUE(KeyboardBecomes(false, "after the Save dialog closed"));

  ASSERT_TRUE(program->Signal(SIGTERM));
  std::optional<ExitStatus> status = program->WaitForExit(kExitTimeout);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, ExitedWith(0)) << Describe(*status);
  EXPECT_EQ(program->Stderr().find("tarnel:"), std::string::npos) << program->Stderr();
}

}  // namespace
