// What the driver, the symbol table and the emitters call of the code
// generator.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The code of the tree whose root is in EXPRESSION_ROOT, in the mode that
// CODEGEN_REQUEST asks for.
void GENERATE_TREE_CODE();
// Forgets what every register and x87 stack slot holds.
void RESET_REGISTER_MODEL();
// Forgets the x87 values that are held only in the register model.
void DROP_PHANTOM_REGISTERS();
// At every statement: marks the temporaries free, except those of an
// optimised loop.
void RELEASE_TEMPORARIES();
// At a generated label that jumps reach: the register model as the label
// needs it, given the label's register snapshot; a flag of 0 resets it.
void RESET_REGS_AT_LABEL(Word* snapshot, std::int32_t keep_registers);
// Gives a value temporary its slot in the stack frame and sets its ADDRESS.
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY& entry);
// The size in bytes of an item (an array's whole size).
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY& entry);

}  // namespace korvo
