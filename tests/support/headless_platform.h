// The platform on a headless screen, for tests and benchmarks that drive
// the real window procedures in this process: windows, painting and the
// shell run as they do on screen; the pixels are in gdi::Screen().
#pragma once

#include <memory>
#include <string>

#include "host/headless/headless_screen.h"

namespace testing_support {

class HeadlessPlatform {
 public:
  explicit HeadlessPlatform(int width = 240, int height = 320, long quitAfterFrames = 0);
  ~HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  host::HeadlessScreen& screen() { return *screen_; }
  // Handles everything queued and due, then presents.
  void PumpUntilIdle();
  // The screen pixel at (x, y) as 0x00RRGGBB.
  uint32_t Pixel(int x, int y) const;

 private:
  std::string runtimeDir_;
  std::unique_ptr<host::HeadlessScreen> screen_;
};

}  // namespace testing_support
