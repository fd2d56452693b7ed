// FIXME: placeholder until the edit control lands.
#include "user/controls.h"

namespace user {

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace user
