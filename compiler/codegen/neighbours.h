// Routines of other parts of the compiler that the code generator calls,
// declared here until those parts have headers of their own. Their
// stand-ins are in placeholders.cpp.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The peephole queue: its slot count, and the instruction number of a slot.
std::int32_t PEEPHOLE_SLOT_COUNT();
std::int32_t& PEEPHOLE_SLOT_INSTRUCTION(std::int32_t index);

}  // namespace korvo
