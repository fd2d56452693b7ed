// Whole journeys of the real program through a round: the built binary in
// a real SDL window on an Xvfb of the test's own, typed on, tapped, turned
// and closed the way a user and a desktop do it.
#include <gtest/gtest.h>

#include "tests/support/e2e_fixture.h"

namespace {

using namespace e2e;

}  // namespace
