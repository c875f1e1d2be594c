// Routines of other parts of the compiler that the expression trees call,
// declared here until those parts have headers of their own. Their
// stand-ins are in placeholders.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The symbol table: each lookup leaves its entry in CURRENT_SYMBOL and sets
// SYMBOL_WAS_NEW when it made it.
void LOOKUP_NAME();                                  // the name at the token cursor
void LOOKUP_NAME_STRING(std::string_view name);      // a hidden entry named by text
void LOOKUP_NUMBERED_ENTRY(Word number, std::int32_t kind);
// Statement labels: the label at the token cursor into CURRENT_SYMBOL.
void READ_LABEL_REFERENCE();
// Whether a label has been placed in the program unit yet.
bool LABEL_PLACED_IN_UNIT();
// A definition of CURRENT_SYMBOL for the cross-reference map.
void RECORD_XREF_DEFINITION();
// Whether an IMPLICIT NONE statement stands in the program unit.
bool IMPLICIT_NONE_STATEMENT_SEEN();

// The statement queue of an optimised unit: takes back the last statement.
void POP_SAVED_STATEMENT();

// The code generator.
void GENERATE_TREE_CODE();
void CHECK_ARGUMENT_ADDRESS(SYMBOL_ENTRY& variable);
void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY& variable);
// Whether the register model knows a register that holds the variable.
bool HELD_IN_REGISTER(const SYMBOL_ENTRY& variable);

// The statement compilers.
void TRACK_ASSIGN_VARIABLE(std::int32_t flags);
// Whether the variable controls an open DO loop or implied DO.
bool IS_ACTIVE_DO_VARIABLE(const SYMBOL_ENTRY& variable);
// The position (from 1) of an entry point among the unit's entry points.
std::int32_t ENTRY_POINT_POSITION(const SYMBOL_ENTRY& entry);

}  // namespace korvo
