// Accelerator tables loaded from resources, and the matching of a key
// press against them.
#pragma once

#include <windows.h>

#include <optional>

namespace user {

HACCEL LoadAcceleratorTable(HINSTANCE instance, LPCWSTR name);
bool IsAcceleratorTable(HACCEL table);
// The command of the entry that the key-down matches with the current
// Ctrl, Shift and Alt state, if any.
std::optional<WORD> MatchAccelerator(HACCEL table, const MSG& msg);

}  // namespace user
