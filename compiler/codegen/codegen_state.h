// The code generator's region of the compiler state. CodegenBlock holds
// what is saved after option reading and restored before every later source
// file; CodegenRegion adds run-lived words and work storage.
#pragma once

#include <cstdint>

namespace korvo {

struct CodegenBlock {
  std::int32_t OPTIMISATION_PASS = 0;  // 0 none, 1 analysis, 2 code of an optimised unit
  std::int32_t HOIST_SLOT_OFFSET = 12;
};

struct CodegenRegion : CodegenBlock {};

}  // namespace korvo
