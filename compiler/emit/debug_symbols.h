// Debug symbols: under the debugging options every local variable, dummy
// argument and named constant of a program unit, and every member of its
// COMMON blocks, gets a COFF symbol in the defined list with its type, its
// storage and, for arrays and CHARACTER items, an auxiliary entry with the
// length and the number of dimensions, followed by one "$$DUMMY" symbol
// per dimension with its bounds. The run-time monitor reads them from the
// executable to show and change variables by name.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"

namespace korvo {

// How a dimension record gives a bound.
enum BoundCode : std::uint16_t {
  CONSTANT_BOUND = 1,        // the value itself (0x7FFFFFFF for an unchecked assumed size)
  SHORT_VARIABLE_BOUND = 2,  // -ADDRESS of a 2-byte integer holding it
  VARIABLE_BOUND = 3,        // -ADDRESS of a 4-byte integer holding it
  CHECKED_ASSUMED_SIZE = 4,  // -ADDRESS of the upper-limit variable of a checked assumed-size array
};

struct DebugBound {
  std::int32_t value = 0;
  std::uint16_t code = CONSTANT_BOUND;
};

// The symbols of the unit's named items, in the order given: locals, dummy
// arguments and named constants (of at most 127 bytes); an item without
// storage gets it first.
void WRITE_DEBUG_SYMBOLS(std::span<SYMBOL_ENTRY* const> entries);
// The records of one item; answers the last symbol made. A named constant
// gets a copy of its value in static data.
COFF_SYMBOL* DEBUG_SYMBOL_FOR_ITEM(SYMBOL_ENTRY& entry);
// One bound of an array whose dimension block is at `descriptor`: a bound
// word of 0 or more indexes the integer value table, a negative one names
// the variable that holds the bound.
DebugBound DEBUG_ARRAY_BOUND(Word bound_word, std::int32_t descriptor, bool assumed_size);

}  // namespace korvo
