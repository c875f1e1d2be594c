// The code generator's region of the compiler state. CodegenBlock holds
// what is saved after option reading and restored before every later source
// file; CodegenRegion adds run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// What each register holds during code generation: slots 0-7 the general
// registers EAX to EDI, slots 8-15 the x87 stack.
struct RegisterModel {
  std::array<SYMBOL_ENTRY*, 16> GRINF{};   // the entry whose value the register holds
  std::array<SYMBOL_ENTRY*, 16> GRINF1{};  // another entry whose value it also holds
  std::array<std::int32_t, 16> GRAUXINF{};
  std::array<std::int32_t, 16> LOCK_COUNT{};
};

struct CodegenBlock {
  std::int32_t OPTIMISATION_PASS = 0;  // 0 none, 1 analysis, 2 code of an optimised unit
  std::int32_t HOIST_SLOT_OFFSET = 12;
  RegisterModel REGISTER_MODEL;
};

// What a statement compiler asks of GENERATE_TREE_CODE.
struct CodegenRequest {
  std::int32_t VALUE = 0;  // the value, in the result register
};

struct CodegenRegion : CodegenBlock {
  CodegenRequest CODEGEN_REQUEST;

  // The register holding the value last computed.
  Word RESULT_REGISTER = 0;
};

}  // namespace korvo
