// What the program-unit header, the entry sequence and the end of the unit
// share: the hidden entries of an entry point's arguments, the argument
// checker's type codes and the auxiliary records of its COFF symbols.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// The hidden INTEGER*4 local that holds the passed length of a CHARACTER
// dummy argument or function result.
SYMBOL_ENTRY& LENGTH_ENTRY(SYMBOL_ENTRY& entry);
// The run-time argument checker's code of an argument: 15 an alternate
// return, 14 a procedure, else by its type.
std::int32_t ARGUMENT_CHECK_CODE(const SYMBOL_ENTRY& entry);
// A 32-bit or 16-bit field of an auxiliary entry of the defined-symbol list.
void PUT_AUXILIARY_WORD(std::int32_t index, std::int32_t offset, std::int32_t value);
void PUT_AUXILIARY_HALF(std::int32_t index, std::int32_t offset, std::int32_t value);
// Empties the peephole queue into the code image and switches it off.
void FLUSH_PEEPHOLE_QUEUE();

}  // namespace korvo
