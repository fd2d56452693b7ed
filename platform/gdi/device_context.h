// Device contexts: where drawing goes (the screen framebuffer, offset to a
// window's client area and clipped to what of it may be drawn) and the
// drawing state (selected objects, colours, text alignment).
#pragma once

#include <windows.h>

#include <cstdint>

#include "gdi/framebuffer.h"
#include "gdi/region.h"

namespace gdi {

struct DeviceContext {
  uintptr_t window = 0;  // the window it was made for; opaque here
  int originX = 0;       // screen position of logical (0, 0)
  int originY = 0;
  Region clip;  // screen coordinates
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
};

// The device screen, shared by every window.
Framebuffer& Screen();

// A new context with the initial state: white stock brush, black stock
// pen, system font, white background, black text, top-left alignment.
// Null when every context handle is taken.
HDC CreateDeviceContext(uintptr_t window, int originX, int originY, const Region& clip);
DeviceContext* LookupDeviceContext(HDC dc);
// Deselects its objects and frees it.
bool DestroyDeviceContext(HDC dc);
int LiveDeviceContextCount();

}  // namespace gdi
