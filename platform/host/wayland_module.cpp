// Loads the Wayland screen's module (wayland_screen.h) from the folder the
// build installs it in, found from the program's own place: the same
// relative path leads there from the installed program and from the one in
// the build tree.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "host/wayland/wayland_screen.h"

#ifndef TARNEL_MODULE_DIR
#error "the build gives TARNEL_MODULE_DIR, the module folder relative to the program's"
#endif

namespace host {

WaylandConnection ConnectWaylandScreen() {
  WaylandConnection connection;
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    connection.error = "cannot find the Wayland screen: the program does not know its own place";
    return connection;
  }
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + TARNEL_MODULE_DIR "/tarnel-wayland.so";
  // Never unloaded: the screen's code runs until the program ends, and a
  // module left after the X11 screen was chosen costs nothing more.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Connect = Screen* (*)(bool*, std::string*);
  auto connect = module ? reinterpret_cast<Connect>(dlsym(module, "TarnelConnectWaylandScreen")) : nullptr;
  if (!connect) {
    connection.error = std::string("cannot load the Wayland screen: ") + dlerror();
    return connection;
  }
  connection.moduleLoaded = true;
  connection.screen.reset(connect(&connection.serverDecorations, &connection.error));
  return connection;
}

}  // namespace host
