// Modal dialogs from template bytes. The template is walked with the
// kernel's template walker; each item becomes a control of the class
// its ordinal or name gives, at its place in dialog units. WM_INITDIALOG
// comes before the dialog is shown, and the focus goes to the first tab
// stop unless the procedure answers FALSE. The owner is disabled while the
// dialog's loop runs and still paints; EndDialog ends the loop, the owner
// comes back and the dialog is destroyed.
#include "user/dialog_manager.h"

#include "kernel/dialog_template.h"

#include <algorithm>
#include <optional>

#include "kernel/ascii_case.h"
#include "kernel/fail.h"
#include "user/bitmaps.h"
#include "user/controls.h"
#include "user/default_processing.h"
#include "user/message_queue.h"
#include "user/modal_loop.h"

namespace user {

namespace {

bool IsTabStop(const Window* w) {
  return IsShown(w) && w->enabled && (w->style & WS_TABSTOP) != 0 && !w->destroyed;
}

LRESULT DialogCode(Window* control) { return control ? Send(control, WM_GETDLGCODE, 0, 0) : 0; }

// The dialog's control that holds the focus, or that contains it.
Window* FocusedControl(const Window* dialog) {
  Window* focus = FocusWindow();
  if (!focus || focus == dialog || !IsInside(focus, dialog)) return nullptr;
  while (focus->parent && focus->parent != dialog) focus = focus->parent;
  return focus;
}

bool IsPushButton(const Window* w) {
  if (!w->windowClass || w->windowClass->name != kButtonClass) return false;
  DWORD type = w->style & 0xF;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// A typed character presses the push button whose whole text it is.
void PressButtonOfCharacter(Window* dialog, char16_t typed) {
  for (Window* child : dialog->children) {
    if (!IsPushButton(child) || !IsShown(child) || !child->enabled) continue;
    if (child->title.size() == 1 && kernel::AsciiUpper(child->title[0]) == kernel::AsciiUpper(typed)) {
      Send(child, BM_CLICK, 0, 0);
      return;
    }
  }
}

// Sends the dialog the command a key stands for, as a button of that id
// would.
void SendCommand(Window* dialog, WORD id) {
  Window* button = DialogItem(dialog, id);
  Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), button ? reinterpret_cast<LPARAM>(button->handle) : 0);
}

std::u16string ArrayText(const DlgTemplateArray& array) {
  return array.form == DlgArrayForm::String ? array.text : std::u16string();
}

// Makes one control of a template item; false when its class is unknown.
bool CreateControl(Window* dialog, HINSTANCE instance, const DlgTemplateItem& item) {
  std::u16string className;
  if (item.windowClass.form == DlgArrayForm::Ordinal)
    className = ClassNameForOrdinal(item.windowClass.ordinal);
  else
    className = ArrayText(item.windowClass);
  const WindowClass* windowClass = className.empty() ? nullptr : FindWindowClass(className);
  if (!windowClass) return false;
  gdi::Rect r = DialogUnitsToPixels({item.x, item.y, item.x + item.cx, item.y + item.cy});
  const void* creationData = item.creationData.empty() ? nullptr : item.creationData.data();
  HWND handle = CreateWindowInternal(item.exStyle, windowClass, ArrayText(item.title), item.style | WS_CHILD,
                                     r.left, r.top, r.Width(), r.Height(), dialog->handle,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance,
                                     const_cast<void*>(creationData));
  Window* control = FromHandle(handle);
  if (!control) return false;
  // An ordinal title names an image resource of the module: a static with
  // SS_ICON shows that icon.
  // Class names compare without regard to case: the registered class says.
  bool isStatic = windowClass == FindWindowClass(kStaticClass);
  if (item.title.form == DlgArrayForm::Ordinal && isStatic && (item.style & 0xF) == SS_ICON) {
    if (HICON icon = LoadIconW(instance, MAKEINTRESOURCE(item.title.ordinal)))
      Send(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
  // With SS_BITMAP it names a bitmap, which the static owns.
  if (item.title.form == DlgArrayForm::Ordinal && isStatic && (item.style & 0xF) == SS_BITMAP) {
    if (HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCE(item.title.ordinal)))
      AdoptStaticBitmap(control, bitmap);
  }
  return true;
}

Window* CreateDialogWindow(HINSTANCE instance, const DlgTemplate& dlg, Window* owner, DLGPROC proc) {
  const DlgTemplateHeader& h = dlg.header;
  gdi::Rect r = DialogUnitsToPixels({h.x, h.y, h.x + h.cx, h.y + h.cy});
  gdi::Rect area = WorkArea();
  r = r.Offset(area.left, area.top);
  const WindowClass* dialogClass = FindWindowClass(kDialogClass);
  HWND handle = CreateWindowInternal(h.exStyle, dialogClass, ArrayText(h.title),
                                     h.style & ~(WS_VISIBLE | WS_CHILD), r.left, r.top, r.Width(), r.Height(),
                                     owner ? owner->handle : nullptr, nullptr, instance, nullptr);
  Window* dialog = FromHandle(handle);
  if (!dialog) return nullptr;
  auto state = std::make_unique<DialogState>();
  state->proc = proc;
  state->instance = instance;
  dialog->data = std::move(state);
  for (const DlgTemplateItem& item : dlg.items) {
    if (!CreateControl(dialog, instance, item)) {
      DestroyWindowInternal(dialog);
      return nullptr;
    }
  }
  return dialog;
}

}  // namespace

void RegisterDialogClass() {
  WindowClass c;
  c.name = kDialogClass;
  c.proc = DialogWindowProc;
  c.background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterWindowClass(c);
}

DialogState* DialogStateOf(const Window* window) { return window ? window->DataAs<DialogState>() : nullptr; }

// The default processing of a dialog: its procedure first; what it leaves
// unhandled gets the dialog's own handling, then the window's.
LRESULT CALLBACK DialogWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* dialog = FromHandle(handle);
  DialogState* state = DialogStateOf(dialog);
  if (state && state->proc) {
    state->msgResult = 0;
    INT_PTR handled = state->proc(handle, message, wParam, lParam);
    dialog = FromHandle(handle);
    state = DialogStateOf(dialog);
    if (message == WM_INITDIALOG) return handled;
    if (handled) return state ? state->msgResult : 0;
  }
  if (!dialog) return 0;
  switch (message) {
    case WM_CLOSE:
      // A dialog is closed as its Cancel would close it.
      SendCommand(dialog, IDCANCEL);
      return 0;
    case WM_ACTIVATE:
      if (!state) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        Window* focused = FocusedControl(dialog);
        state->lastFocus = focused ? focused->handle : nullptr;
      } else if (Window* last = FromHandle(state->lastFocus)) {
        SetFocusInternal(last);
      }
      return 0;
    case WM_SETFOCUS:
      // The dialog itself hands the focus on to a control.
      if (Window* next = NextTabStop(dialog, nullptr, false)) SetFocusInternal(next);
      return 0;
    default: break;
  }
  return DefaultProcessing(dialog, message, wParam, lParam);
}

INT_PTR RunModalDialog(HINSTANCE instance, const void* bytes, size_t size, Window* owner, DLGPROC proc,
                       LPARAM initParam) {
  std::optional<DlgTemplate> dlg = WalkDialogTemplate(bytes, size);
  if (!dlg) return kernel::Fail(ERROR_INVALID_DATA, -1);
  Window* dialog = CreateDialogWindow(instance, *dlg, owner, proc);
  if (!dialog) return kernel::Fail(ERROR_CLASS_DOES_NOT_EXIST, -1);
  return RunDialogWindow(dialog, owner, initParam);
}

Window* CreateBlankDialog(std::u16string_view caption, const gdi::Rect& rect, Window* owner, DLGPROC proc) {
  HWND handle = CreateWindowInternal(0, FindWindowClass(kDialogClass), caption, WS_POPUP, rect.left, rect.top,
                                     rect.Width(), rect.Height(), owner ? owner->handle : nullptr, nullptr,
                                     nullptr, nullptr);
  Window* dialog = FromHandle(handle);
  if (!dialog) return nullptr;
  auto state = std::make_unique<DialogState>();
  state->proc = proc;
  dialog->data = std::move(state);
  return dialog;
}

INT_PTR RunDialogWindow(Window* dialog, Window* owner, LPARAM initParam) {
  HWND handle = dialog->handle;
  Window* first = NextTabStop(dialog, nullptr, false);
  if (Send(dialog, WM_INITDIALOG, first ? reinterpret_cast<WPARAM>(first->handle) : 0, initParam)) {
    dialog = FromHandle(handle);
    first = dialog ? NextTabStop(dialog, nullptr, false) : nullptr;
    if (first) FocusByKeyboard(first);
  }
  auto stillRunning = [handle] {
    DialogState* state = DialogStateOf(FromHandle(handle));
    return state && !state->ended;
  };
  if (stillRunning()) {
    ModalLoop loop(FromHandle(handle), owner);
    ShowWindowInternal(FromHandle(handle), SW_SHOW);
    if (stillRunning())
      loop.Run([handle](const MSG& msg) {
        Window* d = FromHandle(handle);
        return d && HandleDialogKeyboard(d, msg);
      });
  }
  dialog = FromHandle(handle);
  DialogState* state = DialogStateOf(dialog);
  INT_PTR result = state && state->ended ? state->result : 0;
  if (dialog) DestroyWindowInternal(dialog);
  return result;
}

bool EndDialogInternal(Window* dialog, INT_PTR result) {
  DialogState* state = DialogStateOf(dialog);
  if (!state) return false;
  state->ended = true;
  state->result = result;
  if (ModalLoop* loop = ModalLoopOf(dialog)) loop->End();
  return true;
}

Window* DialogItem(const Window* dialog, int id) {
  if (!dialog) return nullptr;
  for (Window* child : dialog->children)
    if (!child->destroyed && static_cast<WORD>(child->id) == static_cast<WORD>(id)) return child;
  return nullptr;
}

gdi::Rect DialogUnitsToPixels(const gdi::Rect& u) {
  return {u.left * kDialogBaseUnitX / 4, u.top * kDialogBaseUnitY / 8, u.right * kDialogBaseUnitX / 4,
          u.bottom * kDialogBaseUnitY / 8};
}

Window* NextTabStop(const Window* dialog, const Window* from, bool backwards) {
  const std::vector<Window*>& children = dialog->children;
  int count = static_cast<int>(children.size());
  if (count == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < count; ++i)
    if (children[i] == from) start = i;
  int step = backwards ? -1 : 1;
  int i = start < 0 ? (backwards ? count : -1) : start;
  for (int n = 0; n < count; ++n) {
    i = (i + step + count) % count;
    if (IsTabStop(children[i])) return children[i];
  }
  return nullptr;
}

void FocusByKeyboard(Window* control) {
  HWND handle = control->handle;
  SetFocusInternal(control);
  if (Window* c = FromHandle(handle); c && (DialogCode(c) & DLGC_HASSETSEL)) Send(c, EM_SETSEL, 0, -1);
}

bool HandleDialogKeyboard(Window* dialog, const MSG& msg, const DialogKeys& keys) {
  Window* target = FromHandle(msg.hwnd);
  if (!target || !IsInside(target, dialog)) return false;
  Window* focused = FocusedControl(dialog);
  LRESULT code = DialogCode(focused);
  if (msg.message == WM_KEYDOWN) {
    switch (msg.wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return false;
        if (Window* next = NextTabStop(dialog, focused, KeyIsDown(VK_SHIFT))) FocusByKeyboard(next);
        return true;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN: {
        bool horizontal = msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT;
        if (!horizontal && !keys.upDownMoveFocus) return false;
        // Inside an edit, Left and Right move the caret.
        if (horizontal && (code & DLGC_WANTARROWS)) return false;
        if (code & DLGC_WANTALLKEYS) return false;
        bool backwards = msg.wParam == VK_LEFT || msg.wParam == VK_UP;
        if (Window* next = NextTabStop(dialog, focused, backwards)) FocusByKeyboard(next);
        return true;
      }
      case VK_RETURN:
        if (code & DLGC_WANTALLKEYS) return false;
        if (!keys.returnPressesFocusedButton)
          SendCommand(dialog, IDOK);
        else if (focused)
          Send(focused, BM_CLICK, 0, 0);
        return true;
      case VK_ESCAPE: SendCommand(dialog, IDCANCEL); return true;
      default: return false;
    }
  }
  if (msg.message == WM_CHAR) {
    if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) return false;
    char16_t typed = static_cast<char16_t>(msg.wParam);
    if (typed < 0x20 || typed == u' ') return true;  // the keys above, and Space for the focused button
    if (keys.mnemonics) PressButtonOfCharacter(dialog, typed);
    return true;
  }
  return false;
}

}  // namespace user
