// The static control: one line of text (SS_LEFT, SS_CENTER, SS_RIGHT) at
// the top of the control, or an icon (SS_ICON) or a bitmap (SS_BITMAP) at
// its top-left corner, on the dialog's background. It takes no input. A
// bitmap its dialog template names is the static's own and goes with it;
// an image set with STM_SETIMAGE stays the caller's.
#include "gdi/bitmap.h"
#include "user/bitmaps.h"
#include "gdi/fill.h"
#include "user/control_drawing.h"
#include "user/controls.h"

namespace user {

namespace {

struct StaticState : WindowData {
  HANDLE image = nullptr;  // the HICON of SS_ICON or the HBITMAP of SS_BITMAP
  bool ownsImage = false;  // the bitmap came from the template: the static deletes it
};

StaticState& StateOf(Window* control) { return ControlState<StaticState>(control); }

DWORD TypeOf(const Window* control) { return control->style & 0xF; }

// The image type this static shows, or -1 when it shows text.
int ImageTypeOf(const Window* control) {
  switch (TypeOf(control)) {
    case SS_ICON: return IMAGE_ICON;
    case SS_BITMAP: return IMAGE_BITMAP;
    default: return -1;
  }
}

// The text is one line without prefix characters (& is drawn as it is, so
// SS_NOPREFIX changes nothing), cut at the control's edges.
void DrawStaticText(HDC dc, const Window* control, const RECT& client) {
  DWORD type = TypeOf(control);
  int x = type == SS_CENTER ? client.right / 2 : type == SS_RIGHT ? client.right : 0;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, control->enabled ? kControlText : kDisabledText);
  SetTextAlign(dc, (type == SS_CENTER ? TA_CENTER : type == SS_RIGHT ? TA_RIGHT : TA_LEFT) | TA_TOP);
  ExtTextOutW(dc, x, 0, ETO_CLIPPED, &client, control->title.c_str(),
              static_cast<UINT>(control->title.size()), nullptr);
}

void PaintStatic(Window* control) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control->handle, &paint);
  RECT client = ClientRectOf(control);
  gdi::FillSolid(dc, client, kDialogBackground);
  switch (TypeOf(control)) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT: DrawStaticText(dc, control, client); break;
    case SS_ICON:
      if (HANDLE icon = StateOf(control).image) DrawIcon(dc, 0, 0, static_cast<HICON>(icon));
      break;
    case SS_BITMAP:
      if (HANDLE bitmap = StateOf(control).image) gdi::DrawBitmap(dc, 0, 0, static_cast<HBITMAP>(bitmap));
      break;
    default: break;
  }
  EndPaint(control->handle, &paint);
}

// STM_SETIMAGE and STM_SETICON: an image of the type the style shows
// replaces the one before, which is answered and is the caller's from then
// on (a bitmap the static owned too); any other type answers null and
// changes nothing.
LRESULT SetImage(Window* control, int type, HANDLE image) {
  if (type != ImageTypeOf(control)) return 0;
  StaticState& state = StateOf(control);
  HANDLE previous = state.image;
  state.image = image;
  state.ownsImage = false;
  Repaint(control);
  return reinterpret_cast<LRESULT>(previous);
}

// A static deletes the bitmap it owns when it goes.
void ReleaseOwnImage(Window* control) {
  StaticState& state = StateOf(control);
  if (state.ownsImage && state.image) DeleteObject(state.image);
  state.image = nullptr;
  state.ownsImage = false;
}

LRESULT GetImage(Window* control, int type) {
  if (type != ImageTypeOf(control)) return 0;
  return reinterpret_cast<LRESULT>(StateOf(control).image);
}

}  // namespace

// A static of another type does not take the bitmap, which goes at once.
void AdoptStaticBitmap(Window* control, HBITMAP bitmap) {
  if (ImageTypeOf(control) != IMAGE_BITMAP) {
    DeleteObject(bitmap);
    return;
  }
  SetImage(control, IMAGE_BITMAP, bitmap);
  StateOf(control).ownsImage = true;
}

LRESULT CALLBACK StaticProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* control = FromHandle(handle);
  if (!control) return 0;
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel
    case WM_DESTROY: ReleaseOwnImage(control); return 0;
    case WM_PAINT: PaintStatic(control); return 0;
    case STM_SETIMAGE: return SetImage(control, static_cast<int>(wParam), reinterpret_cast<HANDLE>(lParam));
    case STM_GETIMAGE: return GetImage(control, static_cast<int>(wParam));
    case STM_SETICON: return SetImage(control, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam));
    case STM_GETICON: return GetImage(control, IMAGE_ICON);
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return ControlDefaultProc(control, message, wParam, lParam);
  }
}

}  // namespace user
