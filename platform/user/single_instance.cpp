#include "user/single_instance.h"

#include <memory>
#include <vector>

#include "host/instance_link.h"
#include "host/screen.h"
#include "user/window_manager.h"

namespace user {

namespace {

// Windows of another copy get handles of their own range, so that they
// never resolve to a window of this process.
constexpr uintptr_t kForeignBase = 0x40000000;

struct Link {
  std::unique_ptr<host::InstanceLink> link;
  std::vector<uint64_t> foreign;  // index * 4 + kForeignBase is the handle
};

Link& L() {
  static Link link;
  return link;
}

}  // namespace

void StartSingleInstance() {
  Link& l = L();
  if (l.link) return;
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
  l.foreign.clear();
}

void PublishTopLevelWindows() {
  Link& l = L();
  if (!l.link) return;
  std::vector<host::PublishedWindow> windows;
  for (const Window* w : TopLevelWindows()) {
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
  l.foreign.push_back(*id);
  return reinterpret_cast<HWND>(kForeignBase + (l.foreign.size() - 1) * 4);
}

bool IsForeignWindow(HWND handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  return value >= kForeignBase && (value - kForeignBase) % 4 == 0 &&
         (value - kForeignBase) / 4 < L().foreign.size();
}

bool RaiseForeignWindow(HWND handle, bool withOwned) {
  if (!IsForeignWindow(handle)) return false;
  Link& l = L();
  uint64_t id = l.foreign[(reinterpret_cast<uintptr_t>(handle) - kForeignBase) / 4];
  return l.link && l.link->RaiseRemote(id, withOwned);
}

void ServiceRaiseRequests() {
  Link& l = L();
  if (!l.link) return;
  for (const host::RaiseRequest& request : l.link->TakeRaiseRequests())
    if (Window* w = FromHandle(reinterpret_cast<HWND>(static_cast<uintptr_t>(request.id))))
      if (!w->parent) BringToFront(w, request.withOwned);
}

}  // namespace user
