// The token that lets a window come to the front: the launcher hands it to
// the process it starts in XDG_ACTIVATION_TOKEN (Wayland's xdg-activation)
// or DESKTOP_STARTUP_ID (X11's startup notification), and a second start
// passes it on to the running copy through the single-instance link.
//
// A token is outside input, so it is only ever carried, never read: it is
// taken only when it is 1 to kMaxActivationTokenBytes bytes of printable
// ASCII without the space, which goes unchanged into a Wayland string or an
// X11 startup message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

constexpr size_t kMaxActivationTokenBytes = 255;  // wlroots' and GNOME's are under 100

inline bool IsActivationToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) return false;
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// This start's token: XDG_ACTIVATION_TOKEN, or else DESKTOP_STARTUP_ID.
// Both are taken out of the environment, as the protocols ask, so that no
// process this one starts passes them on as its own. A value that is not a
// token is said on `warnings` in one line and dropped; empty when there is
// none.
std::string TakeActivationToken(std::FILE* warnings);

}  // namespace host
