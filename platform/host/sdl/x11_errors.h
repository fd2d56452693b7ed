// The host's own handlers of X errors. Xlib's default handler ends the
// program on any protocol error, and its default for a lost connection
// prints a paragraph; here a request on a window that is gone passes with
// one line on standard error, and only what leaves nothing to go on (the
// server out of memory, a broken protocol stream, the connection lost)
// ends the program, with one clear line and status 1.
#pragma once

#include <cstdio>

namespace host {

enum class XErrorVerdict {
  kSilent,    // on a window the host knows is gone: expected, nothing to say
  kReported,  // a request failed; the program goes on
  kFatal,     // nothing to go on
};

// What an X error with this code on this resource comes to. `goneWindow`
// says whether the resource is a window the host knows was destroyed by
// someone else.
XErrorVerdict JudgeXError(int errorCode, bool goneWindow);

// Installs the handlers, for every X connection of the process. Called
// once the x11 video driver has started: SDL puts a handler of its own in
// then, which ends up in Xlib's default.
void InstallX11ErrorHandlers();

// From now on errors on the X window `id` are expected: another client
// destroyed it, and the host knows.
void ForgetX11Window(unsigned long id);

// Writes one line for each error reported since the last call, leaving
// out those on windows that turned out gone meanwhile (an error on a
// window can be read before the event that says it was destroyed).
void ReportX11Errors(std::FILE* out);

}  // namespace host
