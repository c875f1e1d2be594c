// What the program-unit header, the entry sequence and the end of the unit
// share: the hidden entries of an entry point's arguments, the argument
// checker's type codes and the auxiliary records of its COFF symbols.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"

namespace korvo {

// The hidden INTEGER*4 local that holds the passed length of a CHARACTER
// dummy argument or function result.
SYMBOL_ENTRY& LENGTH_ENTRY(SYMBOL_ENTRY& entry);
// The run-time argument checker's code of an argument: 15 an alternate
// return, 14 a procedure, else by its type.
std::int32_t ARGUMENT_CHECK_CODE(const SYMBOL_ENTRY& entry);
// A 32-bit or 16-bit field of an auxiliary entry.
void PUT_AUXILIARY_WORD(COFF_SYMBOL& auxiliary, std::int32_t offset, std::int32_t value);
void PUT_AUXILIARY_HALF(COFF_SYMBOL& auxiliary, std::int32_t offset, std::int32_t value);
// A symbol of the defined list with its auxiliary entries, whose index the
// unit keeps count past.
COFF_SYMBOL* ADD_UNIT_SYMBOL(std::string_view text, std::int32_t auxiliary_count, bool underscore);
// Empties the peephole queue into the code image and switches it off.
void FLUSH_PEEPHOLE_QUEUE();

}  // namespace korvo
