// The program's compiled resources (embedded by resources/CMakeLists.txt)
// made the main module's, as the process entry does. For tests and tools
// that link tarnel_resources.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/module.h"

extern "C" const unsigned char tarnel_module_res[];
extern "C" const unsigned int tarnel_module_res_size;

namespace testing_support {

inline bool UseProgramResources() {
  return kernel::SetMainModuleResources(std::span<const uint8_t>(tarnel_module_res, tarnel_module_res_size));
}

}  // namespace testing_support
