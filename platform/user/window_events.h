// What the window tree tells the rooms above it. They set their hooks at
// start; the window manager never calls them by name: the shell hears of
// activation, titles, soft keys, destroyed windows and a turned screen,
// the single instance of changes to the top-level windows it publishes.
#pragma once

namespace user {

struct Window;

struct ShellHooks {
  void (*activeWindowChanged)() = nullptr;
  void (*titleChanged)(const Window* window) = nullptr;
  // A soft key (0 left, 1 right) reached `window`'s default processing.
  void (*softKey)(Window* window, int index) = nullptr;
  void (*windowDestroyed)(Window* window) = nullptr;
  // The screen turned and every window that keeps to it was moved: the
  // shell closes what it had open on the old screen.
  void (*screenChanged)() = nullptr;
};
void SetShellHooks(const ShellHooks& hooks);
// Called whenever a top-level window is made, goes or is renamed.
void SetTopLevelWindowsHook(void (*changed)());
// Forgets every hook (for Shutdown).
void ResetWindowEventHooks();

void ActiveWindowChanged();
void TitleChanged(const Window* window);
void SoftKeyReached(Window* window, int index);
void WindowDestroyed(Window* window);
void ScreenChanged();
void TopLevelWindowsChanged();

}  // namespace user
