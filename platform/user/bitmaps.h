// Bitmaps in the windowing code: the bitmap objects LoadBitmapW makes
// (bitmaps.cpp), and the bitmap an SS_BITMAP static is given from its
// dialog template.
#pragma once

#include <windows.h>

namespace user {

struct Window;

// A new bitmap object of the caller's from the bitmap resource `name` of
// `instance`; null with the reason in the last error when the resource is
// missing, is no bitmap this platform reads, or no object is left.
HBITMAP LoadBitmapObject(HINSTANCE instance, LPCWSTR name);

// Makes `bitmap` the image of an SS_BITMAP static that owns it, as a
// static owns the image its template names: the static deletes it when it
// goes, unless STM_SETIMAGE replaced it first (the bitmap answered then is
// the caller's). Defined with the static control.
void AdoptStaticBitmap(Window* control, HBITMAP bitmap);

}  // namespace user
