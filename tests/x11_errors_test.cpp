// What the host's X error handler makes of each error: a request on a
// window that is gone passes (silently when the host knows the window
// went), and only errors that leave nothing to go on end the program.
#include "host/sdl/x11_errors.h"

#include <gtest/gtest.h>

namespace {

using host::JudgeXError;
using host::XErrorVerdict;

// The core protocol's error codes, from <X11/X.h> (kept out of the test:
// its macros would meet the test framework's names).
constexpr int kBadRequest = 1;
constexpr int kBadValue = 2;
constexpr int kBadWindow = 3;
constexpr int kBadMatch = 8;
constexpr int kBadDrawable = 9;
constexpr int kBadAlloc = 11;
constexpr int kBadIDChoice = 14;
constexpr int kBadLength = 16;
constexpr int kBadImplementation = 17;

TEST(X11Errors, OnlyErrorsThatLeaveNothingToGoOnAreFatal) {
  struct Case {
    const char* name;
    int code;
    bool goneWindow;
    XErrorVerdict verdict;
  };
  const Case cases[] = {
      {"a window destroyed by another client", kBadWindow, true, XErrorVerdict::kSilent},
      {"drawing on that window", kBadDrawable, true, XErrorVerdict::kSilent},
      {"a window the host did not know was gone", kBadWindow, false, XErrorVerdict::kReported},
      {"drawing on such a window", kBadDrawable, false, XErrorVerdict::kReported},
      {"a refused request", kBadMatch, false, XErrorVerdict::kReported},
      {"a bad value", kBadValue, false, XErrorVerdict::kReported},
      {"the server out of memory", kBadAlloc, false, XErrorVerdict::kFatal},
      {"the server out of memory, even on a gone window", kBadAlloc, true, XErrorVerdict::kFatal},
      {"a broken request", kBadRequest, false, XErrorVerdict::kFatal},
      {"a broken length", kBadLength, false, XErrorVerdict::kFatal},
      {"an id the client may not use", kBadIDChoice, false, XErrorVerdict::kFatal},
      {"the server's own fault", kBadImplementation, false, XErrorVerdict::kFatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeXError(c.code, c.goneWindow), c.verdict);
  }
}

}  // namespace
