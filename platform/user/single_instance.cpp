/*
 * Connects this process with other running copies through one shared Link. Going out, the
 * top-level windows are published with their handle values as ids; coming in, a raise request
 * carries such an id back and it is resolved to a window here. Windows of another copy get handles
 * from a separate table. While no link is open, the calls that need one do nothing or answer null
 * or false.
 */
#include "user/single_instance.h"

#include <memory>
#include <string>
#include <vector>

#include "host/instance_link.h"
#include "host/screen.h"
#include "kernel/handle_table.h"
#include "user/desktop.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace user {

namespace {

struct Link {
  std::unique_ptr<host::InstanceLink> link;
  // Windows of another copy, by their id there. Their handles are of a
  // range of their own, so they never resolve to a window of this process.
  kernel::HandleTable<HWND, uint64_t> foreign{kernel::kForeignWindowHandles};
  std::string activationToken;  // this start's, for the copy it raises
};

Link& L() {
  static Link link;
  return link;
}

}  // namespace

void StartSingleInstance(std::string_view activationToken) {
  Link& l = L();
  // A second start keeps the running link and the first token.
  if (l.link) return;
  l.activationToken = activationToken;
  l.link = host::CreateInstanceLink();
  host::Screen* screen = CurrentScreen();
  l.link->Start([screen] {
    if (screen) screen->Wake();
  });
}

void StopSingleInstance() {
  Link& l = L();
  if (l.link) l.link->Stop();
  l.link.reset();
  l.foreign.Clear();
  l.activationToken.clear();
}

void PublishTopLevelWindows() {
  Link& l = L();
  if (!l.link) return;
  std::vector<host::PublishedWindow> windows;
  for (const Window* w : TopLevelWindows()) {
    // Activate refuses a neverActive window, so a raise of one could not make it active.
    if (w->destroyed || w->neverActive) continue;
    windows.push_back({reinterpret_cast<uintptr_t>(w->handle), w->windowClass->name, w->title});
  }
  l.link->Publish(std::move(windows));
}

HWND FindForeignWindow(std::u16string_view className, std::u16string_view title) {
  Link& l = L();
  if (!l.link) return nullptr;
  std::optional<uint64_t> id = l.link->FindRemote(className, title);
  if (!id) return nullptr;
  return l.foreign.Add(*id);
}

bool IsForeignWindow(HWND handle) { return L().foreign.Find(handle) != nullptr; }

bool RaiseForeignWindow(HWND handle, bool withOwned) {
  Link& l = L();
  const uint64_t* id = l.foreign.Find(handle);
  return id && l.link && l.link->RaiseRemote(*id, withOwned, l.activationToken);
}

void ServiceRaiseRequests() {
  Link& l = L();
  if (!l.link) return;
  // The window may have gone since it was published; its stale handle then finds nothing and the
  // request is dropped.
  for (const host::RaiseRequest& request : l.link->TakeRaiseRequests())
    if (Window* w = FromHandle(reinterpret_cast<HWND>(static_cast<uintptr_t>(request.id))))
      if (!w->parent) BringToFront(w, request.withOwned, request.token);
}

}  // namespace user
