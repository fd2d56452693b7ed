// The drawing functions the program calls. Each checks its handles, sets
// the last error on failure and draws into the screen framebuffer through
// the context's clip region, as the platform draws into a window's visible
// part.
#include <windows.h>

#include <span>
#include <string_view>

#include "gdi/device_context.h"
#include "gdi/fill.h"
#include "gdi/icon.h"
#include "gdi/objects.h"
#include "gdi/text_engine.h"
#include "kernel/fail.h"

namespace {

using gdi::DeviceContext;
using gdi::FillClipped;
using gdi::Rect;

gdi::Rect ToScreen(const DeviceContext& dc, int left, int top, int right, int bottom) {
  return {left + dc.originX, top + dc.originY, right + dc.originX, bottom + dc.originY};
}

// The clip of a text: the context's clip, cut to the text box when the
// caller asked for clipping. Kept in a small local array: one or two
// rectangles are usual.
struct TextClip {
  static constexpr int kMax = 32;
  Rect rects[kMax];
  int count = 0;
  void Build(const DeviceContext& dc, const Rect* box) {
    for (const Rect& c : dc.clip.Rects()) {
      Rect r = box ? gdi::Intersect(c, *box) : c;
      if (!r.Empty() && count < kMax) rects[count++] = r;
    }
  }
  std::span<const Rect> Span() const { return {rects, static_cast<size_t>(count)}; }
};

// Sets one field of a context's state and answers what it held, or
// `failure` for a handle that is no context.
template <typename T>
T ExchangeState(HDC hdc, T DeviceContext::*field, T value, T failure) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  if (!dc) return kernel::Fail(ERROR_INVALID_HANDLE, failure);
  T previous = dc->*field;
  dc->*field = value;
  return previous;
}

}  // namespace

HGDIOBJ GetStockObject(int object) {
  HGDIOBJ stock = gdi::StockObject(object);
  if (!stock) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  return stock;
}

// Selects a brush, pen or font and answers the one of the same kind that it
// displaced.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  gdi::Object* selected = gdi::LookupObject(object);
  if (!dc || !selected) return kernel::Fail(ERROR_INVALID_HANDLE, nullptr);
  // A window's context draws on the screen: it takes no bitmap (there are
  // no memory contexts).
  if (selected->kind == gdi::ObjectKind::Bitmap) return kernel::Fail(ERROR_INVALID_PARAMETER, nullptr);
  HGDIOBJ* slot = selected->kind == gdi::ObjectKind::Brush ? &dc->brush
                  : selected->kind == gdi::ObjectKind::Pen ? &dc->pen
                                                           : &dc->font;
  HGDIOBJ previous = *slot;
  if (gdi::Object* old = gdi::LookupObject(previous)) --old->selections;
  ++selected->selections;
  *slot = object;
  return previous;
}

// Stock objects are shared and survive any DeleteObject. An object still
// selected into a context is not deleted, as on the platform.
BOOL DeleteObject(HGDIOBJ object) {
  gdi::Object* found = gdi::LookupObject(object);
  if (!found) return kernel::Fail(ERROR_INVALID_HANDLE);
  if (found->stock) return TRUE;
  if (!gdi::DestroyObject(object)) return kernel::Fail(ERROR_INVALID_PARAMETER);
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  gdi::Object brush;
  brush.kind = gdi::ObjectKind::Brush;
  brush.pixel = gdi::PixelFromColorRef(color & 0x00FFFFFF);
  HGDIOBJ made = gdi::CreateObject(brush);
  if (!made) return kernel::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  return reinterpret_cast<HBRUSH>(made);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return ExchangeState(hdc, &DeviceContext::bkColor, color, CLR_INVALID);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return ExchangeState(hdc, &DeviceContext::textColor, color, CLR_INVALID);
}

int SetBkMode(HDC hdc, int mode) {
  if (mode != OPAQUE && mode != TRANSPARENT) return kernel::Fail(ERROR_INVALID_PARAMETER);
  return ExchangeState(hdc, &DeviceContext::bkMode, mode, 0);
}

UINT SetTextAlign(HDC hdc, UINT align) {
  return ExchangeState(hdc, &DeviceContext::textAlign, align, static_cast<UINT>(GDI_ERROR));
}

// A one-pixel frame in the pen on the columns left and right - 1 and the
// rows top and bottom - 1; the interior inside it in the brush.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  if (!dc) return kernel::Fail(ERROR_INVALID_HANDLE);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Rect r = ToScreen(*dc, left, top, right, bottom);
  const gdi::Object* brush = gdi::LookupObject(dc->brush);
  const gdi::Object* pen = gdi::LookupObject(dc->pen);
  if (brush && !brush->hollow)
    FillClipped(*dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush->pixel);
  if (pen && !pen->hollow) {
    FillClipped(*dc, {r.left, r.top, r.right, r.top + 1}, pen->pixel);
    FillClipped(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, pen->pixel);
    FillClipped(*dc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, pen->pixel);
    FillClipped(*dc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, pen->pixel);
  }
  return TRUE;
}

// Fills the rectangle, right and bottom exclusive, with the brush; no frame.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  const gdi::Object* object = gdi::LookupObject(reinterpret_cast<HGDIOBJ>(brush));
  if (!dc || !rect || !object || object->kind != gdi::ObjectKind::Brush)
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  if (!object->hollow)
    FillClipped(*dc, ToScreen(*dc, rect->left, rect->top, rect->right, rect->bottom), object->pixel);
  return 1;
}

// Text at (x, y) placed by the context's alignment. ETO_OPAQUE fills the
// rectangle with the background colour first; ETO_CLIPPED keeps the text
// inside it. In OPAQUE background mode the text's own cell is filled as
// well. A spacing array gives each UTF-16 unit's advance in place of the
// font's; the alignment then places the sum of those advances.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  if (!dc) return kernel::Fail(ERROR_INVALID_HANDLE);
  if ((count > 0 && !text) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect))
    return kernel::Fail(ERROR_INVALID_PARAMETER);
  Rect box;
  if (rect) box = ToScreen(*dc, rect->left, rect->top, rect->right, rect->bottom);
  uint32_t background = gdi::PixelFromColorRef(dc->bkColor);
  if (options & ETO_OPAQUE) FillClipped(*dc, box, background);
  if (count == 0) return TRUE;

  gdi::TextEngine& engine = gdi::TextEngine::Instance();
  std::u16string_view s(text, count);
  std::span<const int> advances;
  if (dx) advances = std::span<const int>(dx, count);
  int width = 0;
  if (advances.empty()) {
    width = engine.MeasureWidth(s);
  } else {
    for (int advance : advances) width += advance;
  }
  int height = engine.LineHeight();
  int left = x;
  if ((dc->textAlign & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (dc->textAlign & TA_RIGHT)
    left = x - width;
  int top = y;
  if ((dc->textAlign & TA_BASELINE) == TA_BASELINE)
    top = y - engine.Ascent();
  else if (dc->textAlign & TA_BOTTOM)
    top = y - height;
  left += dc->originX;
  top += dc->originY;

  TextClip clip;
  clip.Build(*dc, (options & ETO_CLIPPED) ? &box : nullptr);
  if (dc->bkMode == OPAQUE) {
    Rect cell{left, top, left + width, top + height};
    gdi::Framebuffer& screen = gdi::Screen();
    for (const Rect& c : clip.Span()) screen.Fill(gdi::Intersect(cell, c), background);
  }
  engine.Draw(gdi::Screen(), left, top, s, gdi::PixelFromColorRef(dc->textColor), clip.Span(), advances);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (!gdi::LookupDeviceContext(hdc)) return kernel::Fail(ERROR_INVALID_HANDLE);
  if (!size || count < 0 || (count > 0 && !text)) return kernel::Fail(ERROR_INVALID_PARAMETER);
  gdi::TextEngine& engine = gdi::TextEngine::Instance();
  size->cx = count ? engine.MeasureWidth(std::u16string_view(text, count)) : 0;
  size->cy = engine.LineHeight();
  return TRUE;
}

// Draws the icon at its own size with its top-left corner at (x, y),
// blended by its alpha: transparent pixels leave what is below.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  DeviceContext* dc = gdi::LookupDeviceContext(hdc);
  const gdi::IconImage* image = gdi::LookupIcon(icon);
  if (!dc || !image) return kernel::Fail(ERROR_INVALID_HANDLE);
  gdi::Framebuffer& screen = gdi::Screen();
  Rect area = ToScreen(*dc, x, y, x + image->width, y + image->height);
  for (const Rect& c : dc->clip.Rects()) {
    Rect r = gdi::Intersect(gdi::Intersect(area, c), screen.Bounds());
    for (int py = r.top; py < r.bottom; ++py) {
      uint32_t* row = screen.Row(py);
      const uint32_t* src = image->argb.data() + static_cast<size_t>(py - area.top) * image->width;
      for (int px = r.left; px < r.right; ++px) {
        uint32_t pixel = src[px - area.left];
        uint32_t alpha = pixel >> 24;
        if (alpha == 255) {
          row[px] = pixel & 0x00FFFFFF;
        } else if (alpha) {
          uint32_t blended = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            uint32_t over = (pixel >> shift) & 0xFF, under = (row[px] >> shift) & 0xFF;
            blended |= ((over * alpha + under * (255 - alpha) + 127) / 255) << shift;
          }
          row[px] = blended;
        }
      }
    }
    screen.MarkDirty(r);
  }
  return TRUE;
}
