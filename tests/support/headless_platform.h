// The platform on a headless screen, for tests and benchmarks that drive
// the real window procedures in this process: windows, painting and the
// shell run as they do on screen; what was presented is in the screen's
// own frame.
#pragma once

#include <memory>
#include <string>

#include "host/headless/headless_screen.h"
#include "tests/support/program_resources.h"

namespace testing_support {

class HeadlessPlatform {
 public:
  // The framebuffer starts in a colour no window paints with, so that a
  // window that fails to paint some pixel is seen.
  static constexpr uint32_t kUnpainted = 0x00123456;

  explicit HeadlessPlatform(int width = 240, int height = 320, long quitAfterFrames = 0);
  ~HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  host::HeadlessScreen& screen() { return *screen_; }
  // Handles everything queued and due, then presents.
  void PumpUntilIdle();
  // The presented screen pixel at (x, y) as 0x00RRGGBB.
  uint32_t Pixel(int x, int y) const;

  // Scripted input: a key pressed and released, with the Ctrl and Shift
  // state; a tap (down and up) at a screen point; typed text; an input
  // method's composition as it stands (empty: ended), with the part it
  // works on from `cursor`, `length` units long (0: the cursor alone).
  void PushKey(uint32_t virtualKey, bool control = false, bool shift = false);
  void PushTap(int x, int y);
  void PushText(std::u16string_view text);
  void PushComposition(std::u16string_view text, int cursor, int length = 0);

 private:
  std::string runtimeDir_;
  std::unique_ptr<host::HeadlessScreen> screen_;
};

// A top-level window of the default size for tests to own dialogs, boxes
// and menu bars: class "Owner" with `proc` and a white background,
// registered by the first call of each platform run. Null on failure.
HWND CreateOwnerWindow(WNDPROC proc);

// The platform tests' small resource script as the main module's (the
// program's own: program_resources.h).
void UseTestResources();

// The window tree as text, a line a live window, children indented under
// their parent: class, id, rectangle (screen), style, text (a message box's
// caption, then its own text), and the marks "hidden", "disabled", "focus".
std::string DumpWindowTree();

}  // namespace testing_support
