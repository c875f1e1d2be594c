// Run-time checks: the exit of a failed test into the unit's failure stub
// for an error code, the stubs themselves, and the probe of a dummy
// argument's address before it is assigned.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Run-time error codes that the code generator itself passes.
inline constexpr std::int32_t OVERFLOW_FAILURE = 2;  // integer overflow, or a value out of range

// Right after a test: the conditional jump (taken when the value is good)
// over a CALL of the unit's failure stub for `code`.
void EMIT_CHECK_FAILURE_CALL(std::int32_t jump, std::int32_t code);
// At the end of the unit: one stub per code, in the order of first use,
// that passes the code to FAIL1@.
void EMIT_FAILURE_STUBS();
// Before a dummy argument is assigned: a read through its address, which
// faults when the actual argument was a constant.
void CHECK_ARGUMENT_ADDRESS(SYMBOL_ENTRY& variable);

}  // namespace korvo
