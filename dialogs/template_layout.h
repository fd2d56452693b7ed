// Lays a live dialog out after another dialog template: each of the
// template's controls that the dialog has goes to the template's place for
// it, all in one deferred batch, and is refreshed from the template (its
// text, its icon or bitmap, its list or combo selection).
#pragma once

#include <windows.h>

// Moves and refreshes the controls of `dialog` after template
// `templateName` of `instance`. Answers 1 when every item was placed and
// refreshed, 0 otherwise: no such template; a template in the extended
// layout or one cut short (nothing moves then); an item the dialog has no
// control for (it is passed over, the rest still move); a batch that could
// not be begun, added to or ended; more than one placed item of id 0xFFFF
// (the moves are applied all the same).
//
// A failed addition to the batch has dropped the batch on this platform:
// the routine adds no more moves and does not end it, so nothing moves;
// the remaining items are still refreshed and counted.
int ApplyDialogTemplateLayout(HINSTANCE instance, HWND dialog, LPCWSTR templateName);

// Refreshes one control from its template item: `item` is the item's
// fixed part, `classArray` and `titleArray` its class and title arrays.
// Only controls of the standard classes named by ordinal are refreshed: a
// button's or static's text is set again; a static with an ordinal title
// gets the icon (SS_ICON) or bitmap (SS_BITMAP) it names, and the image it
// showed before is released when it is another one (a bitmap that the
// control does not take, since it shows no bitmaps, is released at once);
// a list or combo box has its selection set again. The item's words are
// read byte by byte; a string title goes to SetDlgItemTextW where it lies,
// so it must be at an even address, as every array of a template in a
// resource is.
void RefreshControlFromTemplate(HINSTANCE instance, HWND dialog, const BYTE* item, const WORD* classArray,
                                const WORD* titleArray);
