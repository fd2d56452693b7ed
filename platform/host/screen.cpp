/*
 * Keeps a table from names to maker functions, which registration fills and screen creation
 * searches in order.
 */
#include "host/screen.h"

#include <string>
#include <vector>

namespace host {

namespace {

struct ScreenEntry {
  std::string name;
  ScreenMaker make;
};

std::vector<ScreenEntry>& Screens() {
  // Built at the first call, so even a registration during static initialisation finds a
  // constructed table.
  static std::vector<ScreenEntry> screens;
  return screens;
}

}  // namespace

void RegisterScreen(std::string_view name, ScreenMaker make) {
  for (ScreenEntry& entry : Screens()) {
    if (entry.name == name) {
      entry.make = make;
      return;
    }
  }
  Screens().push_back({std::string(name), make});
}

std::unique_ptr<Screen> CreateScreen(std::string_view name) {
  for (const ScreenEntry& entry : Screens())
    if (entry.name == name && entry.make) return entry.make();
  return nullptr;
}

}  // namespace host
