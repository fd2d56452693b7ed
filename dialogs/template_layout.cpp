// Lays a live dialog out after a dialog template (template_layout.h).
//
// The template is walked twice over the same steps. The first walk only
// checks that the template is in the standard layout and that its header,
// every item and every array lie inside the resource's bytes; only then is
// the batch begun, so a template that would be read past its end (or one
// in the extended layout, whose items are laid out otherwise) moves
// nothing. The second walk places and refreshes the controls.
//
// Words are read byte by byte, little-endian: the program never reads a
// template's bytes as WORDs in place.
#include "dialogs/template_layout.h"

namespace {

const DWORD kHeaderFixedSize = 18;  // style, extended style, item count, x, y, cx, cy
const DWORD kItemCountOffset = 8;
const DWORD kItemFixedSize = 18;  // style, extended style, x, y, cx, cy, id
const DWORD kItemXOffset = 8;
const DWORD kItemYOffset = 10;
const DWORD kItemWidthOffset = 12;
const DWORD kItemHeightOffset = 14;
const DWORD kItemIdOffset = 16;
const DWORD kExtendedSignature = 0xFFFF0001;  // the first DWORD of an extended template

const WORD kEmptyArray = 0x0000;
const WORD kOrdinalArray = 0xFFFF;

const WORD kButtonClass = 0x0080;
const WORD kStaticClass = 0x0082;
const WORD kListBoxClass = 0x0083;
const WORD kComboBoxClass = 0x0085;

const int kStaticId = 0xFFFF;     // IDC_STATIC as a template holds it
const int kMaxStaticItems = 1;    // placed items of that id before the layout counts as failed
const LRESULT kNoSelection = -1;  // LB_ERR and CB_ERR

WORD ReadWord(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }

DWORD ReadDword(const BYTE* at) {
  return static_cast<DWORD>(ReadWord(at)) | static_cast<DWORD>(ReadWord(at + 2)) << 16;
}

int ReadSignedShort(const BYTE* at) { return static_cast<SHORT>(ReadWord(at)); }

// Steps over the array at *position: one word when it is empty, two for
// an ordinal, else a string up to and with its terminator. FALSE when the
// array would run past the `size` bytes.
BOOL SkipArray(const BYTE* bytes, DWORD size, DWORD* position) {
  DWORD at = *position;
  if (size - at < 2) return FALSE;
  WORD first = ReadWord(bytes + at);
  if (first == kEmptyArray) {
    *position = at + 2;
    return TRUE;
  }
  if (first == kOrdinalArray) {
    if (size - at < 4) return FALSE;
    *position = at + 4;
    return TRUE;
  }
  for (;;) {
    if (size - at < 2) return FALSE;
    WORD unit = ReadWord(bytes + at);
    at += 2;
    if (unit == 0) break;
  }
  *position = at;
  return TRUE;
}

// From the start to the end of the header: the fixed part, the menu, class
// and title arrays, and with DS_SETFONT the point size and the typeface.
BOOL SkipHeader(const BYTE* bytes, DWORD size, DWORD* position) {
  if (size < kHeaderFixedSize) return FALSE;
  *position = kHeaderFixedSize;
  if (!SkipArray(bytes, size, position) || !SkipArray(bytes, size, position) ||
      !SkipArray(bytes, size, position))
    return FALSE;
  if (ReadDword(bytes) & DS_SETFONT) {
    if (size - *position < 2) return FALSE;
    *position += 2;
    if (!SkipArray(bytes, size, position)) return FALSE;
  }
  return TRUE;
}

// An item begins at the next multiple of 4 counted from the template's
// start; FALSE when its fixed part is not all there.
BOOL MoveToItem(DWORD size, DWORD* position) {
  DWORD padding = (4 - *position % 4) % 4;
  if (size - *position < padding) return FALSE;
  *position += padding;
  return size - *position >= kItemFixedSize;
}

// The creation-data size word N: the item ends N bytes after the start of
// that word, or right after the word when N is 0.
BOOL SkipCreationData(const BYTE* bytes, DWORD size, DWORD* position) {
  if (size - *position < 2) return FALSE;
  WORD dataSize = ReadWord(bytes + *position);
  DWORD step = dataSize ? dataSize : 2;
  if (size - *position < step) return FALSE;
  *position += step;
  return TRUE;
}

// From an item's class array to its end.
BOOL SkipItemRest(const BYTE* bytes, DWORD size, DWORD* position) {
  return SkipArray(bytes, size, position) && SkipArray(bytes, size, position) &&
         SkipCreationData(bytes, size, position);
}

// The first walk: the standard layout, every item inside the bytes.
BOOL TemplateFitsItsBytes(const BYTE* bytes, DWORD size) {
  if (size >= 4 && ReadDword(bytes) == kExtendedSignature) return FALSE;
  DWORD position = 0;
  if (!SkipHeader(bytes, size, &position)) return FALSE;
  WORD itemCount = ReadWord(bytes + kItemCountOffset);
  for (WORD i = 0; i < itemCount; ++i) {
    if (!MoveToItem(size, &position)) return FALSE;
    position += kItemFixedSize;
    if (!SkipItemRest(bytes, size, &position)) return FALSE;
  }
  return TRUE;
}

// The item's place in dialog units, as a rectangle.
RECT ItemRect(const BYTE* item) {
  RECT rect;
  rect.left = ReadSignedShort(item + kItemXOffset);
  rect.top = ReadSignedShort(item + kItemYOffset);
  rect.right = rect.left + ReadSignedShort(item + kItemWidthOffset);
  rect.bottom = rect.top + ReadSignedShort(item + kItemHeightOffset);
  return rect;
}

// The icon the template names replaces the static's; the one it showed
// before is destroyed when it is another one.
void RefreshIcon(HINSTANCE instance, HWND dialog, int id, WORD iconId) {
  HICON previous = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, id, STM_GETIMAGE, IMAGE_ICON, 0));
  HICON icon = LoadIconW(instance, MAKEINTRESOURCE(iconId));
  if (!icon) return;
  SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (previous && previous != icon) DestroyIcon(previous);
}

HBITMAP ShownBitmap(HWND dialog, int id) {
  return reinterpret_cast<HBITMAP>(SendDlgItemMessageW(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// The same for a bitmap, which is deleted. A control that shows no bitmaps
// does not take the new one, which is deleted at once.
void RefreshBitmap(HINSTANCE instance, HWND dialog, int id, WORD bitmapId) {
  HBITMAP previous = ShownBitmap(dialog, id);
  HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCE(bitmapId));
  if (!bitmap) return;
  SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  if (ShownBitmap(dialog, id) != bitmap) {
    DeleteObject(bitmap);
    return;
  }
  if (previous && previous != bitmap) DeleteObject(previous);
}

// A button or a static: a string title (empty too) is its text again; an
// ordinal one names the image of a static whose style shows an icon or,
// failing that, a bitmap.
void RefreshTextOrImage(HINSTANCE instance, HWND dialog, int id, DWORD style, const WORD* titleArray) {
  const BYTE* title = reinterpret_cast<const BYTE*>(titleArray);
  if (ReadWord(title) != kOrdinalArray) {
    SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(titleArray));
    return;
  }
  WORD imageId = ReadWord(title + 2);
  if ((style & SS_ICON) == SS_ICON)
    RefreshIcon(instance, dialog, id, imageId);
  else if ((style & SS_BITMAP) == SS_BITMAP)
    RefreshBitmap(instance, dialog, id, imageId);
}

// A list or combo box selects its selection again, when it has one.
void RefreshSelection(HWND dialog, int id, UINT getSelection, UINT setSelection) {
  LRESULT selection = SendDlgItemMessageW(dialog, id, getSelection, 0, 0);
  if (selection != kNoSelection)
    SendDlgItemMessageW(dialog, id, setSelection, static_cast<WPARAM>(selection), 0);
}

}  // namespace

int ApplyDialogTemplateLayout(HINSTANCE instance, HWND dialog, LPCWSTR templateName) {
  HRSRC resource = FindResourceW(instance, templateName, RT_DIALOG);
  if (!resource) return 0;
  HGLOBAL loaded = LoadResource(instance, resource);
  if (!loaded) return 0;
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
  DWORD size = SizeofResource(instance, resource);
  // Checked whole before the batch is begun, so that a template cut short
  // or in the extended layout moves nothing.
  if (!bytes || !TemplateFitsItsBytes(bytes, size)) return 0;

  WORD itemCount = ReadWord(bytes + kItemCountOffset);
  HDWP batch = BeginDeferWindowPos(itemCount);
  if (!batch) return 0;

  // The steps below cannot run past the bytes any more: the first walk
  // took each of them.
  DWORD position = 0;
  SkipHeader(bytes, size, &position);
  int result = 1;
  int placedStatics = 0;
  for (WORD i = 0; i < itemCount; ++i) {
    MoveToItem(size, &position);
    const BYTE* item = bytes + position;
    DWORD classAt = position + kItemFixedSize;
    int id = ReadWord(item + kItemIdOffset);
    HWND control = GetDlgItem(dialog, id);
    RECT rect = ItemRect(item);
    BOOL mapped = MapDialogRect(dialog, &rect);
    if (!control || !mapped) {
      result = 0;
      position = classAt;
      SkipItemRest(bytes, size, &position);
      continue;
    }

    // A failed addition has dropped the batch: no more moves are added to
    // it and it is not ended.
    if (batch) {
      HDWP next = DeferWindowPos(batch, control, NULL, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, SWP_NOZORDER);
      if (!next) result = 0;
      batch = next;
    }

    DWORD titleAt = classAt;
    SkipArray(bytes, size, &titleAt);
    RefreshControlFromTemplate(instance, dialog, item, reinterpret_cast<const WORD*>(bytes + classAt),
                               reinterpret_cast<const WORD*>(bytes + titleAt));
    position = titleAt;
    SkipArray(bytes, size, &position);
    SkipCreationData(bytes, size, &position);
    if (id == kStaticId) ++placedStatics;
  }

  if (batch && !EndDeferWindowPos(batch)) result = 0;
  if (placedStatics > kMaxStaticItems) result = 0;
  return result;
}

void RefreshControlFromTemplate(HINSTANCE instance, HWND dialog, const BYTE* item, const WORD* classArray,
                                const WORD* titleArray) {
  const BYTE* windowClass = reinterpret_cast<const BYTE*>(classArray);
  if (ReadWord(windowClass) != kOrdinalArray) return;
  int id = ReadWord(item + kItemIdOffset);
  switch (ReadWord(windowClass + 2)) {
    case kButtonClass:
    case kStaticClass: RefreshTextOrImage(instance, dialog, id, ReadDword(item), titleArray); break;
    case kListBoxClass: RefreshSelection(dialog, id, LB_GETCURSEL, LB_SETCURSEL); break;
    case kComboBoxClass: RefreshSelection(dialog, id, CB_GETCURSEL, CB_SETCURSEL); break;
    default: break;
  }
}
