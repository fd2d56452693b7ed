/*
 * Passes each window event straight to the callback registered for it, inside the caller's own
 * call, and drops the event when that callback is null.
 */
#include "user/window_events.h"

namespace user {

namespace {

struct Hooks {
  ShellHooks shell;
  void (*topLevelWindowsChanged)() = nullptr;
};

// Built on first use, so a setter may run during static initialisation.
Hooks& H() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

// Replaces all the shell's hooks at once: a member left null in `hooks` silences that event.
void SetShellHooks(const ShellHooks& hooks) { H().shell = hooks; }
void SetTopLevelWindowsHook(void (*changed)()) { H().topLevelWindowsChanged = changed; }
void ResetWindowEventHooks() { H() = Hooks{}; }

void ActiveWindowChanged() {
  if (H().shell.activeWindowChanged) H().shell.activeWindowChanged();
}

void TitleChanged(const Window* window) {
  if (H().shell.titleChanged) H().shell.titleChanged(window);
}

void SoftKeyReached(Window* window, int index) {
  if (H().shell.softKey) H().shell.softKey(window, index);
}

void WindowDestroyed(Window* window) {
  if (H().shell.windowDestroyed) H().shell.windowDestroyed(window);
}

void ScreenChanged() {
  if (H().shell.screenChanged) H().shell.screenChanged();
}

// Its hook is set apart from the shell's, so SetShellHooks leaves it in place.
void TopLevelWindowsChanged() {
  if (H().topLevelWindowsChanged) H().topLevelWindowsChanged();
}

}  // namespace user
