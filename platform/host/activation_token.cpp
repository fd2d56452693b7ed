/*
 * Takes the launch token from the first of two environment variables that is set and not empty,
 * then removes both.
 */
#include "host/activation_token.h"

#include <cstdlib>

namespace host {

std::string TakeActivationToken(std::FILE* warnings) {
  const char* names[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};
  std::string token;
  const char* from = nullptr;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) {
      token = value;
      from = name;
      break;
    }
  }
  // Both go, whichever gave the token; `token` is already a copy, as getenv's pointer may not
  // outlive this.
  for (const char* name : names) ::unsetenv(name);
  if (from && !IsActivationToken(token)) {
    if (warnings)
      std::fprintf(warnings, "tarnel: %s is not 1 to %zu bytes of printable ASCII; ignored\n", from,
                   kMaxActivationTokenBytes);
    token.clear();
  }
  return token;
}

}  // namespace host
