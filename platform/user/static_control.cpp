// FIXME: placeholder until the static control lands.
#include "user/controls.h"

namespace user {

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace user
