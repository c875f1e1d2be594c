// The tree code generator: GENERATE_TREE_CODE walks one statement's tree
// record by record, each handled by the case of its kind. This header is
// what the record handlers share: the operand evaluator, the fetch of a
// value into a register, the result place of records built in memory, and
// the completions. The generator state lives in CODEGEN.GEN.
//
// A handler runs with its record in CODEGEN.GEN.CURRENT_RECORD and returns
// with the record's value in CURRENT_SYMBOL (or after emitting the jumps
// that RECORD_JUMP_LABEL asks for); the generator then makes that the
// record's value. A handler stops at once when EVALUATE_OPERAND answers
// false: the statement has been ended or abandoned below it.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"
#include "compiler/expr/tree_records.h"

namespace korvo {

using RecordHandler = void (*)();

// An operand that leads to a record (DOWN, FUNCTN, ARRAY, SUBSTR).
inline bool IS_RECORD_OPERAND(Word descriptor) {
  Word kind = OPERAND_KIND(descriptor);
  return kind == DOWN_OPERAND || kind == FUNCTION_OPERAND || kind == ARRAY_OPERAND ||
         kind == SUBSTRING_OPERAND;
}

// Evaluates the operand at TREE_OPERAND_CURSOR: its value word and
// CURRENT_SYMBOL become the entry that holds its value (variable, literal,
// value temporary, element entry), or its jumps have been emitted.
bool EVALUATE_OPERAND();
// Evaluates operand i of the current record, or a given operand.
bool EVALUATE_RECORD_OPERAND(std::int32_t i);
bool EVALUATE_OPERAND_AT(Word* operand);
// The value of the evaluated operand at the cursor into a register
// (RESULT_REGISTER), honouring WANTED_REGISTER and the widening flags.
void FETCH_VALUE();
// The current length symbol's value into a register.
void FETCH_INTEGER_SYMBOL();
// Where a record whose value is built in memory stores it: the
// assignment's target when the record is its whole right side, else a new
// value temporary (CHARACTER of `length`). RESULT_OPERAND names it.
void CHOOSE_RESULT_OPERAND(std::uint32_t type, std::int32_t length);
// The length symbol of a CHARACTER operand of length n whose entry is
// CURRENT_SYMBOL: the length variable of a length (*), else the literal n.
SYMBOL_ENTRY* LENGTH_LITERAL_SYMBOL(std::int32_t n);
void PLACE_PENDING_LABEL();

// Completions: the value in RESULT_REGISTER (it becomes a value temporary
// with the record's use count), the value stored into RESULT_OPERAND, and
// a record without a value (an assignment, a call statement).
void COMPLETE_RECORD_VALUE();
void COMPLETE_IN_RESULT_OPERAND();
void COMPLETE_STATEMENT_RECORD();
// The statement's code ends here: after a Multiple record, or an error.
void FINISH_STATEMENT();
void STOP_STATEMENT_CODE();

// The operands of the current record.
Word* CURRENT_OPERAND(std::int32_t i);
std::int32_t CURRENT_OPERAND_COUNT();

// The unit's failure stubs and its per-unit code-generator state.
void RESET_CODEGEN_FOR_UNIT();

// SPECIAL_CALL_PREPASS: use counts, the pre-evaluation list and the in-line
// special routines, before a tree's code is generated.
void SPECIAL_CALL_PREPASS(Word* root);

}  // namespace korvo
