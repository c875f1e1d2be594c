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

// The loop temporary of a number and type into CURRENT_SYMBOL.
void GET_TEMPORARY(Word number, std::uint32_t type);

// The DO-loop optimiser: the tree adjustment of an optimised statement
// (with its hoisted values put in place of their subtrees), the scan of the
// analysis pass, and the restoring of the records that pass saved.
void ADJTREE(Word* root);
void SCAN_LOOP_TREE(Word* root);
void RESTORE_SAVED_RECORDS(Word* root);

}  // namespace korvo
