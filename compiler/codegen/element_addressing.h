// Array elements, substrings and computed addresses as memory operands:
// what the operand instructions ask of the element-addressing records.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Sets the operand fields (base, index, scale) for an ELEMENT_ENTRY, adds
// its constant offset to `displacement` and answers the entry that the
// memory operand continues with (the array, or "ABS#").
SYMBOL_ENTRY* ADDRESS_ELEMENT_ENTRY(SYMBOL_ENTRY& element, std::int32_t& displacement);
// A register holding the base address of the DLL-imported COMMON block of
// a member.
std::int32_t LOAD_IMPORTED_COMMON_BASE(SYMBOL_ENTRY& member);

}  // namespace korvo
