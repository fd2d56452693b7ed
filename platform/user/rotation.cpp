/*
 * Swaps the screen's orientation, then refits, notifies and repaints the top-level windows, in
 * that order.
 */
#include "user/rotation.h"

#include <windows.h>

#include <vector>

#include "user/desktop.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/window.h"
#include "user/window_events.h"

namespace user {

namespace {

// By handle: a window's answer to one message may take another with it.
std::vector<HWND> TopLevelHandles() {
  std::vector<HWND> handles;
  for (Window* w : TopLevelWindows())
    if (!w->destroyed) handles.push_back(w->handle);
  return handles;
}

}  // namespace

void TurnScreen() {
  SwapScreenOrientation();
  for (HWND handle : TopLevelHandles())
    if (Window* w = FromHandle(handle); w && w->keepsTo != ScreenArea::None)
      MoveWindowInternal(w, AreaOf(w->keepsTo), true);
  ScreenChanged();
  // The handles are collected afresh, since the moves may have destroyed or created windows.
  for (HWND handle : TopLevelHandles())
    if (Window* w = FromHandle(handle)) Send(w, WM_SETTINGCHANGE, 0, 0);
  // Plain pointers will do here: Invalidate sends no message, so the list can't change meanwhile.
  for (Window* w : TopLevelWindows()) Invalidate(w, nullptr, true);
}

}  // namespace user
