#include "tests/support/headless_platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gdi/device_context.h"
#include "user/window_manager.h"

namespace testing_support {

HeadlessPlatform::HeadlessPlatform(int width, int height, long quitAfterFrames)
    : screen_(std::make_unique<host::HeadlessScreen>()) {
  // Runs never meet each other or a user's running copy: the single-instance
  // socket goes into a folder of this process's own.
  std::string runtime = (std::filesystem::temp_directory_path() / "tarnel-test-XXXXXX").string();
  if (mkdtemp(runtime.data())) {
    runtimeDir_ = runtime;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", runtime.c_str(), 1);
  }
  screen_->Open(width, height, nullptr);
  user::Settings settings;
  settings.width = width;
  settings.height = height;
  settings.quitAfterFrames = quitAfterFrames;
  user::Startup(screen_.get(), settings);
}

HeadlessPlatform::~HeadlessPlatform() {
  user::Shutdown();
  std::error_code ignored;
  if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ignored);
}

void HeadlessPlatform::PumpUntilIdle() { user::PumpUntilIdle(); }

uint32_t HeadlessPlatform::Pixel(int x, int y) const { return gdi::Screen().Pixel(x, y); }

}  // namespace testing_support
