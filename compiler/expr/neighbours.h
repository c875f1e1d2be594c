// Routines of other parts of the compiler that the expression trees call,
// declared here until those parts have headers of their own.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// The code generator.
void CHECK_ARGUMENT_ADDRESS(SYMBOL_ENTRY& variable);

// The statement compilers.
void TRACK_ASSIGN_VARIABLE(std::int32_t flags);
// Whether the variable controls an open DO loop or implied DO.
bool IS_ACTIVE_DO_VARIABLE(const SYMBOL_ENTRY& variable);
// The position (from 1) of an entry point among the unit's entry points.
std::int32_t ENTRY_POINT_POSITION(const SYMBOL_ENTRY& entry);

}  // namespace korvo
