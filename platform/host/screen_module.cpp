#include "host/screen_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#ifndef TARNEL_MODULE_DIR
#error "the build gives TARNEL_MODULE_DIR, the module folder relative to the program's"
#endif

namespace host {

void* LoadModuleEntry(const char* file, const char* entry, std::string* error) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    *error = "the program does not know its own place";
    return nullptr;
  }
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + TARNEL_MODULE_DIR "/" + file;
  // Never unloaded: the screen's code runs until the program ends, and a
  // module left after another screen was chosen costs nothing more. Its
  // functions and its libraries' are bound at their first call, as the
  // program's own are: bound all at the load, SDL's forty libraries took
  // some four million instructions more of an X11 start. (The module is
  // linked with every symbol found, so none is missing at a call.)
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  void* function = module ? dlsym(module, entry) : nullptr;
  if (!function) *error = dlerror();
  return function;
}

std::unique_ptr<Screen> LoadScreenModule(const char* file, const char* entry, const char* what) {
  std::string error;
  auto make = reinterpret_cast<Screen* (*)()>(LoadModuleEntry(file, entry, &error));
  if (!make) {
    std::fprintf(stderr, "tarnel: cannot load %s: %s\n", what, error.c_str());
    return nullptr;
  }
  return std::unique_ptr<Screen>(make());
}

}  // namespace host
