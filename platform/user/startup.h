// The window manager's start and end: the desktop on its host screen, the
// platform's own window classes (the controls and the dialog), and the
// single-instance link; Shutdown takes everything down again, as the end
// of the process would, so that a later Startup begins from nothing.
#pragma once

#include <string>

namespace host {
class Screen;
}  // namespace host

namespace user {

struct Settings {
  int width = 240;  // device pixels in the current orientation
  int height = 320;
  // This start's activation token (host/activation_token.h), which a raise
  // of another copy's window hands on; empty for none.
  std::string activationToken;
};

void Startup(host::Screen* screen, const Settings& settings);
void Shutdown();

}  // namespace user
