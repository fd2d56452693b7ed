// Save As: the round written to a score file whose name the user picks.
#pragma once

#include <windows.h>

void ExportScorecard(HWND hWndOwner);
