/*
 * Answers messages that a window leaves unhandled, working from its class brush, rectangle and
 * title. The text messages share that title: WM_SETTEXT replaces it, the other two read it.
 * Messages without a case get 0.
 */
#include "user/default_processing.h"

#include <algorithm>

#include "gdi/device_context.h"
#include "user/painting.h"
#include "user/rotation.h"
#include "user/window.h"
#include "user/window_events.h"

namespace user {

LRESULT DefaultProcessing(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindowInternal(window); return 0;
    case WM_ERASEBKGND: {
      HBRUSH brush = window->windowClass->background;
      // 0 tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT client{0, 0, window->rect.Width(), window->rect.Height()};
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaintInternal(window, &paint)) {
        gdi::DestroyDeviceContext(dc);
      }
      return 0;
    }
    case WM_SETTEXT:
      SetWindowTitle(window, lParam ? std::u16string_view(reinterpret_cast<LPCWSTR>(lParam)) : u"");
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      // One place is kept for the terminator: a title of 5 with wParam 4 copies 3 characters and
      // answers 3. The zero check above keeps wParam - 1 from wrapping.
      size_t count = std::min<size_t>(window->title.size(), wParam - 1);
      std::copy_n(window->title.data(), count, buffer);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->title.size());
    case kSoftKeyMessage: SoftKeyReached(window, static_cast<int>(wParam)); return 0;
    case kRotateMessage: TurnScreen(); return 0;
    default: return 0;
  }
}

}  // namespace user
