// One instance per user session: this process's top-level windows are
// published on the per-user socket, FindWindowW also finds the windows of
// another running copy, and SetForegroundWindow raises them there.
#pragma once

#include <windows.h>

#include <string_view>

namespace user {

// `activationToken` goes with every raise of another copy's window.
void StartSingleInstance(std::string_view activationToken);
void StopSingleInstance();
// Tells the other copies which top-level windows this process has now.
void PublishTopLevelWindows();
// A handle for a window of another copy with this class and title, or null.
HWND FindForeignWindow(std::u16string_view className, std::u16string_view title);
bool IsForeignWindow(HWND handle);
bool RaiseForeignWindow(HWND handle, bool withOwned);
// Raises the windows that other copies asked to bring to the front.
void ServiceRaiseRequests();

}  // namespace user
