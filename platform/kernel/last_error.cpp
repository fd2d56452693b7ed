// The thread's last error value, as the platform keeps it: every API
// function that fails sets it; a success leaves it as it was.
#include <windows.h>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;  // the UI thread's last error
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }
