// Routines of the instruction emission and object output that later work
// builds (the peephole queue, the external symbols of the object); until
// then each reports that it is not built yet.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"

namespace korvo {

// Appends an instruction to the peephole queue as a slot of the given kind,
// its common fields taken from the operand fields and the pending comment.
// register1 carries the value of the data words, EMIT_SET_ROUNDING and
// EMIT_INT and a mark's code (register2 its value); the Weitek forms pass
// their Weitek registers and CPU register in the order of their arguments.
void QUEUE_INSTRUCTION(std::int32_t slot_kind, std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t register1,
                       std::int32_t register2);

// The object-file spelling of an entry's external name; the second form
// lower-cases it and adds the "ext_und" underscore.
std::string EXTERNAL_NAME_TEXT(const SYMBOL_ENTRY& entry);
std::string EXTERNAL_NAME_LOWER(const SYMBOL_ENTRY& entry);
// Finds or makes the external symbol "_" + text with its provisional index;
// EXTERNAL_NAME_WAS_NEW says whether it was made.
void EXTERN_SYMBOL_FROM_TEXT(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                             std::int32_t& provisional_index);
// Finds or makes the external symbol of a COMMON block's decorated name
// (`block`: the block's entry, or none); CURRENT_EXTERNAL_NAME is its record.
void EXTERN_SYMBOL_FOR_ENTRY(std::string_view text, COFF_SYMBOL*& symbol, SYMBOL_ENTRY* block,
                             std::int32_t& provisional_index);

// The COMMON block imported from a DLL: the external symbol of the text
// itself, without the leading "_".
void COMMON_SYMBOL_FROM_TEXT(std::string_view text, COFF_SYMBOL*& symbol, std::int32_t& provisional_index);
// "_" + name + "_", or without the second "_"; "@" written "#".
std::string DECORATE_EXTERNAL_NAME(std::string_view name, bool no_trailing_underscore);
// A new symbol of the defined list with `auxiliary_count` zero entries
// behind it, named "_" + text ("@" written "#") with the underscore flag,
// else text as it stands; `index` is its index.
void ADD_COFF_SYMBOL(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                     std::int32_t& index, bool underscore);
// The debug symbols of the unit's named items, and the records of one item
// (answers the last symbol made).
void WRITE_DEBUG_SYMBOLS(std::span<SYMBOL_ENTRY* const> entries);
COFF_SYMBOL* DEBUG_SYMBOL_FOR_ITEM(SYMBOL_ENTRY& entry);

// Empties the peephole queue into the code image (`flush` 1), so that the
// last instruction lies in the image at the location counter.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
