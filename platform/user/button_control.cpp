// FIXME: placeholder until the button control lands.
#include "user/controls.h"

namespace user {

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace user
