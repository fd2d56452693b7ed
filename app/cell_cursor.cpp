// The cell cursor: the score cell that is highlighted.
#include "app/main_window.h"

int g_cursorCell = 0;  // the cursor: row * 4 + column, 0 to 35
