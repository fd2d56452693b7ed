// Fuzzes the program's relayout after a dialog template
// (ApplyDialogTemplateLayout, dialogs/template_layout.cpp), which walks the
// template's bytes itself. Each input is the data of an RT_DIALOG resource
// of the main module, next to the test resources' icon and bitmap. The
// resource's bytes end where the module's buffer ends but for the .res
// padding behind them, which is poisoned: AddressSanitizer reports any
// read past the resource's end. Two live dialogs are laid out after it on
// the headless screen: the test resources' IDD_LAYOUT_LIVE, which has a
// control of every kind the relayout refreshes, and the program's About
// box. Besides the sanitizers' checks:
//   - the relayout agrees with the platform's walker on where a template
//     ends: one the walker finds cut short or in the extended layout
//     begins no batch and answers 0, one it accepts begins a batch;
//   - no batch is left open;
//   - once the dialog is gone and the bitmaps the relayout handed to its
//     statics (which stay the caller's) are deleted, no GDI object is left
//     behind.
#include <sanitizer/asan_interface.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dialogs/template_layout.h"
#include "gdi/objects.h"
#include "kernel/dialog_template.h"
#include "kernel/module.h"
#include "resources/resource.h"
#include "tests/byte_builder.h"
#include "tests/resources/test_resource.h"
#include "tests/support/headless_platform.h"
#include "user/controls.h"
#include "user/deferred_moves.h"
#include "user/window.h"

// The compiled tests/resources/test.rc, embedded at build time.
extern "C" const unsigned char tarnel_test_res[];
extern "C" const unsigned int tarnel_test_res_size;

namespace {

const WORD kFuzzedTemplate = 1;  // the input's name among the main module's dialogs
const INT_PTR kLaidOut = 100;    // the live dialog's result once the relayout ran
const LRESULT kSelection = 1;    // what the list and combo boxes answer as their selection

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::span<const uint8_t> TestRes() { return {tarnel_test_res, tarnel_test_res_size}; }

// The main module's .res: the test resources, then the input. Kept until
// the next input's replaces it.
struct TemplateModule {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  size_t dataEnd = 0;  // where the input's bytes end; the padding follows
};
TemplateModule g_module;

void UseTemplateModule(const uint8_t* data, size_t size) {
  testing_bytes::ResEntryFields entry;
  entry.type = uint16_t{5};  // RT_DIALOG
  entry.name = kFuzzedTemplate;
  entry.data.assign(data, data + size);
  testing_bytes::ByteBuilder res;
  res.Append(TestRes());
  testing_bytes::AppendResEntry(res, entry);

  TemplateModule next;
  next.size = res.size();
  next.bytes = std::make_unique<uint8_t[]>(next.size);
  std::copy(res.bytes().begin(), res.bytes().end(), next.bytes.get());
  next.dataEnd = next.size - (4 - size % 4) % 4;
  Require(kernel::SetMainModuleResources({next.bytes.get(), next.size}));
  ASAN_POISON_MEMORY_REGION(next.bytes.get() + next.dataEnd, next.size - next.dataEnd);

  if (g_module.bytes) ASAN_UNPOISON_MEMORY_REGION(g_module.bytes.get(), g_module.size);
  g_module = std::move(next);
}

// The list and combo boxes of the live dialog: they have a selection to
// be set again.
LRESULT CALLBACK SelectionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_GETCURSEL:
    case CB_GETCURSEL: return kSelection;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

struct Relayout {
  int result = -1;
  std::vector<HWND> tookBitmap;     // statics that took a bitmap from the relayout
  std::vector<HBITMAP> handedOver;  // the bitmaps they show: the caller's, to delete
};
Relayout g_relayout;

// The live dialog's statics, heard on the way in. A static that takes a
// bitmap with STM_SETIMAGE shows one of the caller's from then on (bitmap
// handles are reused, so comparing them before and after would not tell).
LRESULT CALLBACK ListeningStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = user::StaticProc(window, message, wParam, lParam);
  if (message == STM_SETIMAGE && wParam == IMAGE_BITMAP && lParam != 0 &&
      user::StaticProc(window, STM_GETIMAGE, IMAGE_BITMAP, 0) == lParam)
    g_relayout.tookBitmap.push_back(window);
  return result;
}

// Lays the dialog out after the input as it starts, and ends it.
INT_PTR CALLBACK LiveDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  for (user::Window* child : user::FromHandle(dialog)->children)
    if (child->proc == user::StaticProc) child->proc = ListeningStaticProc;
  g_relayout.result =
      ApplyDialogTemplateLayout(GetModuleHandleW(nullptr), dialog, MAKEINTRESOURCE(kFuzzedTemplate));
  std::sort(g_relayout.tookBitmap.begin(), g_relayout.tookBitmap.end());
  g_relayout.tookBitmap.erase(std::unique(g_relayout.tookBitmap.begin(), g_relayout.tookBitmap.end()),
                              g_relayout.tookBitmap.end());
  for (HWND control : g_relayout.tookBitmap)
    g_relayout.handedOver.push_back(
        reinterpret_cast<HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0)));
  EndDialog(dialog, kLaidOut);
  return FALSE;
}

struct LiveDialog {
  HINSTANCE module = nullptr;
  LPCDLGTEMPLATEW dialogTemplate = nullptr;
};
LiveDialog g_liveDialogs[2];

LPCDLGTEMPLATEW LoadTemplate(HINSTANCE module, int id) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCE(id), RT_DIALOG);
  Require(resource != nullptr);
  return static_cast<LPCDLGTEMPLATEW>(LoadResource(module, resource));
}

// What the platform's walker makes of the input.
enum class Verdict { Accepted, Refused, Unsure };

Verdict WalkerVerdict(const uint8_t* data, size_t size) {
  DlgTemplateError error = DlgTemplateError::None;
  if (WalkDialogTemplate(size ? data : nullptr, size, &error)) return Verdict::Accepted;
  // A creation-data size of 1 the walker refuses as malformed; the
  // relayout steps over it, so the two part ways there.
  return error == DlgTemplateError::Malformed ? Verdict::Unsure : Verdict::Refused;
}

void LayOut(const LiveDialog& live, Verdict verdict) {
  g_relayout = {};
  int objectsBefore = gdi::LiveObjectCount();
  user::DeferredBatchCounts before = user::CountDeferredBatches();
  INT_PTR ended = DialogBoxIndirectParamW(live.module, live.dialogTemplate, nullptr, LiveDialogProc, 0);
  user::DeferredBatchCounts after = user::CountDeferredBatches();
  Require(ended == kLaidOut);
  Require(g_relayout.result == 0 || g_relayout.result == 1);
  Require(after.open == before.open);
  size_t begun = after.begun - before.begun;
  if (verdict == Verdict::Accepted) Require(begun == 1);
  if (verdict == Verdict::Refused) Require(begun == 0 && g_relayout.result == 0);
  for (HBITMAP bitmap : g_relayout.handedOver) Require(DeleteObject(bitmap));
  Require(gdi::LiveObjectCount() == objectsBefore);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static testing_support::HeadlessPlatform platform;
  for (const char16_t* name : {u"LISTBOX", u"COMBOBOX"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SelectionProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    Require(RegisterClassW(&wc) != 0);
  }
  HINSTANCE testModule = kernel::RegisterModule(TestRes());
  HINSTANCE programModule = kernel::RegisterModule({tarnel_module_res, tarnel_module_res_size});
  Require(testModule && programModule);
  g_liveDialogs[0] = {testModule, LoadTemplate(testModule, IDD_LAYOUT_LIVE)};
  g_liveDialogs[1] = {programModule, LoadTemplate(programModule, IDD_ABOUT)};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseTemplateModule(data, size);
  Verdict verdict = WalkerVerdict(data, size);
  for (const LiveDialog& live : g_liveDialogs) LayOut(live, verdict);
  return 0;
}
