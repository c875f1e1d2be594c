// What the driver, the expression trees, the emitters and the statement
// compilers call of the code generator. A statement compiler parses a
// statement, sets CODEGEN.CODEGEN_REQUEST and calls GENERATE_TREE_CODE.
#pragma once

#include <cstdint>

#include "compiler/codegen/check_sequences.h"
#include "compiler/codegen/codegen_state.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/register_model.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The code of the tree at EXPRESSION_ROOT: a value in RESULT_REGISTER, the
// jumps that CODEGEN.CODEGEN_REQUEST asks for, or the effect of a statement record.
void GENERATE_TREE_CODE();
// The label that a request's jump goes to, taken out of the request: the one
// it gave, or in jump mode without one a new forward label, also handed back
// in RETURNED_LABEL, with the sense turned so that the jump is taken when the
// condition fails. Outside jump mode the sense is 0.
SYMBOL_ENTRY* TAKE_JUMP_LABEL(CodegenRequest& request);
// At the start of a program unit: the register locks, literals,
// temporaries and failure stubs of the unit.
void RESET_CODEGEN_FOR_UNIT();
// Before every statement: no jump target and no arithmetic IF.
void CLEAR_CODEGEN_REQUEST();

// The DO-loop optimiser of an optimised unit (loop_optimiser.h). In the
// analysis pass: a loop opens (flag 1 for a DO statement, 0 for WHILE and
// DO WHILE) and closes, a variable is assigned in it, or storage that no
// variable names is changed in it. END_OPTIMISED_LOOP is also called at the
// end of a DO loop in the code pass.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag);
void END_OPTIMISED_LOOP();
void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY& variable);
void NOTE_UNTRACKED_LOOP_CHANGE();
// A statement of the current loop whose code may call or use registers that
// the loop would keep: the loop counts in memory and keeps no value in a
// register.
void NOTE_LOOP_NOT_OPTIMISABLE();
// Every tree of an optimised unit before its code: which tree it is, what
// the analysis pass must know of it, and in the code pass its hoisted
// values put in place.
void ADJTREE(Word* root);
// The analysis pass's search of a tree for values to hoist out of its loop.
void SCAN_LOOP_TREE(Word* root);
// The code pass: a register that the current loop keeps from here to its
// end (its trip count, a hoisted value).
void HOLD_LOOP_REGISTER(std::int32_t reg);
// A call is about to be emitted: a register that the loop holds would not
// survive it, so the compilation fails rather than produce wrong code.
void CHECK_CALL_IN_LOOP();
// The loop temporary of a slot of the loop optimiser's area (a positive
// number) or of a register that the loop keeps (minus its number) and a
// type, into CURRENT_SYMBOL.
void GET_TEMPORARY(Word number, std::uint32_t type);

}  // namespace korvo
