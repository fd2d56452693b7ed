// Icons loaded from resources: once per resource, shared by every caller,
// as the platform shares them.
#pragma once

#include <windows.h>

namespace user {

HICON LoadSharedIcon(HINSTANCE instance, LPCWSTR name);

}  // namespace user
