// The menu commands' state: which half of the round is shown.
#include "app/main_window.h"

int g_frontNine = 1;  // non-zero while holes 1 to 9 are shown
