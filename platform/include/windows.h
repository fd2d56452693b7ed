// The platform's declarations for the program, the one header it includes:
// the base types and errors, and the calls of the kernel (modules,
// resources, text, heap, files), of the window manager (windows, messages,
// input, dialogs) and of drawing, each room in a header of its own.
#pragma once

#include <win_types.h>
#include <win_kernel.h>
#include <win_user.h>
#include <win_gdi.h>
