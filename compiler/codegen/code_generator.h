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
// The size in bytes of an item (an array's whole size); a length (*)
// draws message 251 and counts as 2.
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY& entry);

// The literal entry of the value in the CONSTANT_ACCUMULATOR, into
// CURRENT_SYMBOL.
void FIND_LITERAL();
// The exit of a run-time check after its test: the jump `jump` over a call
// of the unit's failure stub for `code`.
void EMIT_CHECK_FAILURE_CALL(std::int32_t jump, std::int32_t code);
// The failure stubs of the unit, at its end: for each error code used, its
// label, PUSH of the code and CALL FAIL1@.
void EMIT_FAILURE_STUBS();
// Empties a register's slot, storing a live value first.
void FREE_REGISTER(std::int32_t reg);
// A free register of the type's size, left in RESULT_REGISTER.
void ALLOCATE_RESULT_REGISTER(std::uint32_t type);
// A register holding the address passed for a dummy argument (kind
// ADDRESS_KIND) or its checking-mode shadow word (ALTERNATE_ADDRESS_KIND).
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY& symbol, std::int32_t kind);

}  // namespace korvo
