#include <span>

#include "kernel/module.h"
#include "tests/support/headless_platform.h"

// The compiled tests/resources/test.rc, embedded at build time.
extern "C" const unsigned char tarnel_test_res[];
extern "C" const unsigned int tarnel_test_res_size;

namespace testing_support {

void UseTestResources() {
  kernel::SetMainModuleResources(std::span<const uint8_t>(tarnel_test_res, tarnel_test_res_size));
}

}  // namespace testing_support
