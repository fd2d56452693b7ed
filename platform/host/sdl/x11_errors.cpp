#include "host/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace host {

namespace {

struct ReportedError {
  unsigned long resource;
  std::string line;
};

struct ErrorState {
  std::mutex mutex;
  std::vector<unsigned long> goneWindows;
  std::vector<ReportedError> reported;
};

ErrorState& E() {
  static ErrorState state;
  return state;
}

bool IsGone(ErrorState& e, unsigned long id) {
  return std::find(e.goneWindows.begin(), e.goneWindows.end(), id) != e.goneWindows.end();
}

// Xlib's text for the error, as its default handler prints it.
std::string ErrorText(Display* display, const XErrorEvent& event) {
  char text[160] = "";
  XGetErrorText(display, event.error_code, text, sizeof text);
  char line[320];
  std::snprintf(line, sizeof line, "%s in request %d.%d on 0x%lx", text, event.request_code, event.minor_code,
                event.resourceid);
  return line;
}

// Runs inside Xlib, which forbids requests here: it only judges, keeps a
// line for later or ends the program.
int OnXError(Display* display, XErrorEvent* event) {
  ErrorState& e = E();
  std::lock_guard lock(e.mutex);
  switch (JudgeXError(event->error_code, IsGone(e, event->resourceid))) {
    case XErrorVerdict::kSilent: break;
    case XErrorVerdict::kReported:
      e.reported.push_back({event->resourceid, "tarnel: X error ignored: " + ErrorText(display, *event)});
      break;
    case XErrorVerdict::kFatal:
      std::fprintf(stderr, "tarnel: the X display failed a request the program cannot do without: %s\n",
                   ErrorText(display, *event).c_str());
      std::fflush(stderr);
      _exit(1);
  }
  return 0;
}

int OnXConnectionLost(Display*) {
  std::fprintf(stderr, "tarnel: the connection to the X display was lost\n");
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

XErrorVerdict JudgeXError(int errorCode, bool goneWindow) {
  switch (errorCode) {
    // The server is out of memory, or the request stream is broken: what
    // follows cannot be trusted.
    case BadAlloc:
    case BadIDChoice:
    case BadImplementation:
    case BadLength:
    case BadRequest: return XErrorVerdict::kFatal;
    // A resource that is not there any more.
    case BadWindow:
    case BadDrawable: return goneWindow ? XErrorVerdict::kSilent : XErrorVerdict::kReported;
    default: return XErrorVerdict::kReported;
  }
}

void InstallX11ErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXConnectionLost);
}

void ForgetX11Window(unsigned long id) {
  ErrorState& e = E();
  std::lock_guard lock(e.mutex);
  if (!IsGone(e, id)) e.goneWindows.push_back(id);
}

void ReportX11Errors(std::FILE* out) {
  std::vector<ReportedError> reported;
  {
    ErrorState& e = E();
    std::lock_guard lock(e.mutex);
    reported.swap(e.reported);
    std::erase_if(reported, [&](const ReportedError& r) { return IsGone(e, r.resource); });
  }
  for (const ReportedError& r : reported) std::fprintf(out, "%s\n", r.line.c_str());
}

}  // namespace host
