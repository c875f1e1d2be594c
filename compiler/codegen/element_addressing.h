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
// The value of the operand at TREE_OPERAND_CURSOR, widened to 32 bits,
// stored into a new INTEGER*4 value temporary in memory, which is answered.
SYMBOL_ENTRY* STORE_IN_INTEGER_TEMPORARY();

}  // namespace korvo
