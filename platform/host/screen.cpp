#include "host/screen.h"

#include "host/headless/headless_screen.h"
#include "host/sdl/sdl_screen.h"

namespace host {

namespace {

struct Backend {
  const char* name;
  std::unique_ptr<Screen> (*create)();
};

constexpr Backend kBackends[] = {
    {"sdl", &CreateSdlScreen},
    {"headless", &CreateHeadlessScreen},
};

}  // namespace

std::unique_ptr<Screen> CreateScreen(std::string_view name) {
  for (const Backend& backend : kBackends)
    if (name == backend.name) return backend.create();
  return nullptr;
}

}  // namespace host
