// Loads the Wayland screen's module (wayland_screen.h) from the folder the
// build installs it in, found from the program's own place: the same
// relative path leads there from the installed program and from the one in
// the build tree.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/wayland/wayland_screen.h"

#ifndef TARNEL_MODULE_DIR
#error "the build gives TARNEL_MODULE_DIR, the module folder relative to the program's"
#endif

namespace host {

std::unique_ptr<Screen> CreateWaylandScreen() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "tarnel: cannot find the Wayland screen: the program does not know its own place\n");
    return nullptr;
  }
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + TARNEL_MODULE_DIR "/tarnel-wayland.so";
  // Never unloaded: the screen's code runs until the program ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto make = module ? reinterpret_cast<Screen* (*)()>(dlsym(module, "TarnelCreateWaylandScreen")) : nullptr;
  if (!make) {
    std::fprintf(stderr, "tarnel: cannot load the Wayland screen: %s\n", dlerror());
    return nullptr;
  }
  return std::unique_ptr<Screen>(make());
}

}  // namespace host
