// The window's decoration mode as the compositor's answers come: an answer
// is the window's only at the surface's configure that follows it (the
// protocol's double-buffered state), and a mode other than server side
// counts as client side.
#include "host/wayland/decoration.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::ToplevelDecoration;
using Mode = ToplevelDecoration::Mode;

TEST(ToplevelDecoration, TheAnswerIsTheWindowsAtTheSurfacesConfigure) {
  constexpr uint32_t kClientSide = 1, kServerSide = 2, kUnknown = 7;
  struct Step {
    enum Kind { Answer, SurfaceConfigure } kind;
    uint32_t mode = 0;
    Mode after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"server side",
       {{Step::Answer, kServerSide, Mode::None}, {Step::SurfaceConfigure, 0, Mode::ServerSide}}},
      {"client side, as cage answers",
       {{Step::Answer, kClientSide, Mode::None}, {Step::SurfaceConfigure, 0, Mode::ClientSide}}},
      {"a later change of mind",
       {{Step::Answer, kServerSide, Mode::None},
        {Step::SurfaceConfigure, 0, Mode::ServerSide},
        {Step::Answer, kClientSide, Mode::ServerSide},
        {Step::SurfaceConfigure, 0, Mode::ClientSide}}},
      {"a mode this side does not know is no decoration of the compositor's",
       {{Step::Answer, kUnknown, Mode::None}, {Step::SurfaceConfigure, 0, Mode::ClientSide}}},
      {"a configure with no answer: none", {{Step::SurfaceConfigure, 0, Mode::None}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToplevelDecoration decoration;
    EXPECT_FALSE(decoration.Offered());
    for (const Step& s : c.steps) {
      if (s.kind == Step::Answer)
        ToplevelDecoration::Configure(&decoration, nullptr, s.mode);
      else
        decoration.ApplyConfigure();
      EXPECT_EQ(decoration.mode(), s.after);
    }
  }
}

}  // namespace
