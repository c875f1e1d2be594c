// The record handlers of calls, element addressing, CHARACTER records,
// in-line intrinsics, comparisons and logical records, and the complex,
// MAX/MIN, shift, LOC and MOD records: one case each of the kind dispatch
// of GENERATE_TREE_CODE. Below them, the steps that several families share.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Comparisons and logical records.
void HANDLE_RELATIONAL_RECORD();
void HANDLE_NOT_RECORD();
void HANDLE_AND_OR_RECORD();
void HANDLE_NEQV_RECORD();
void HANDLE_TEST_UNDER_MASK();
// ABS(x) .rel. c for a REAL x and a constant c of +0 up to infinity.
void HANDLE_ABS_COMPARE();

// Calls.
void HANDLE_CALL_RECORD();

// Array elements, substrings, offsets and computed addresses.
void HANDLE_ELEMENT_RECORD();
void HANDLE_OFFSET_RECORD();
void HANDLE_SPECIAL_MULTIPLY();
void HANDLE_CORE_RECORD();

// CHARACTER records.
void HANDLE_CONCATENATION();
void HANDLE_ICHAR();
void HANDLE_CHAR();
void HANDLE_TRUNC();
void HANDLE_CHARACTER_INDEX();
void HANDLE_LENG();

// In-line intrinsics and checks.
void HANDLE_ABS();
void HANDLE_X87_FUNCTION();  // SQRT, SIN, COS
void HANDLE_DINT();
void HANDLE_CONJG();
void HANDLE_VALUE_CHECK();
void HANDLE_UNDEFINED_CHECK();

// The special routines compiled in line, CHAIN@ and the format address.
// Their record kinds:
enum InlineSpecialKind : std::int32_t {
  FILL_RECORD = 46,
  MOVE_RECORD = 60,
  MATCH_RECORD = 61,
  PUSH_RECORD = 62,
  POP_RECORD = 63,
  FORMAT_ADDRESS_RECORD = 64,
  CLEAR_BIT_RECORD = 65,
  SET_BIT_RECORD = 66,
  TEST_BIT_RECORD = 67,
  PORT_INPUT_RECORD = 68,
  PORT_OUTPUT_RECORD = 69,
};
void HANDLE_FILL();
void HANDLE_MOVE_MATCH();
void HANDLE_PUSH_POP();
void HANDLE_BIT_RECORD();  // SET_BIT@, CLEAR_BIT@, TEST_BIT@
void HANDLE_PORT_INPUT();
void HANDLE_PORT_OUTPUT();
void HANDLE_CHAIN();
void HANDLE_FORMAT_ADDRESS();
// The values that the DO-loop optimiser keeps: SBI2@/SBI4@ and Reg@.
void HANDLE_LOOP_VALUE();
void HANDLE_REGISTER_UPDATE();

// Complex, MAX/MIN, shift, LOC and MOD.
void HANDLE_MOD();
void HANDLE_CMPLX();
void HANDLE_AIMAG();
void HANDLE_COMPLEX_ARITH();
void HANDLE_MAX_MIN();
void HANDLE_LOC();
void HANDLE_SHIFT();

// ---- Shared steps --------------------------------------------------------------------

// The relations' numbers, as the comparison records count them.
enum Relation : std::int32_t {
  RELATION_LT = 1,
  RELATION_LE = 2,
  RELATION_EQ = 3,
  RELATION_GE = 4,
  RELATION_GT = 5,
  RELATION_NE = 6,
};
// How one relation of ST0 to the operand of an x87 comparison is read from
// the status word: the flags instruction (SAHF, or TEST AH,mask) and the
// jumps and SETcc that follow it. A NaN leaves the operands unordered, and
// an unordered pair satisfies .NE. and no other relation.
struct X87Relation {
  std::int32_t test_mask;      // 0: SAHF
  std::int32_t jump_if_true;   // taken when the relation holds
  std::int32_t jump_if_false;  // taken when it does not
  std::int32_t set_if_true;
};
// WAIT; FSTSW AX, with EAX freed first.
void X87_STATUS_TO_AX();
// The flags for relation r from the status word in AH; answers its jumps.
const X87Relation& TEST_X87_RELATION(std::int32_t r);
// Both: the status word of the last x87 comparison into AH, then the flags
// for relation r.
const X87Relation& X87_FLAGS_FOR_RELATION(std::int32_t r);
// Flags of an unsigned comparison of two CHARACTER operands (evaluated,
// with their length symbols); `equality_only` allows the blank scan and
// the short forms that only say equal or not.
void COMPARE_CHARACTER(Word* first, Word* second, SYMBOL_ENTRY* first_length, SYMBOL_ENTRY* second_length,
                       bool equality_only);
// A LOGICAL value in RESULT_REGISTER tested (OR r,r) and the jump of a
// logical value to RECORD_JUMP_LABEL; the record then has no value.
void JUMP_ON_REGISTER_VALUE(std::uint32_t type);
// The value of the operand at TREE_OPERAND_CURSOR tested as a LOGICAL value
// in jump mode: fetched, then JUMP_ON_REGISTER_VALUE.
void JUMP_ON_OPERAND_VALUE(std::uint32_t type);
// A record compiled in jump mode returns without a value.
void RETURN_WITHOUT_VALUE();
// A new forward label (it stays out of CURRENT_SYMBOL), and its placing.
SYMBOL_ENTRY* NEW_LOCAL_LABEL();
void PLACE_LOCAL_LABEL(SYMBOL_ENTRY* label);
// The length of a CHARACTER operand when its length symbol is a literal,
// else 0.
std::int32_t CONSTANT_LENGTH_OF(const SYMBOL_ENTRY* length);
// Gives back the stack that the statement's run-time sized temporaries
// took (MOV ESP,[mark]; the flags are kept).
void RESTORE_STATEMENT_STACK();
// The operands of the current record evaluated for values, in the order
// given; false when the statement's code has stopped.
bool EVALUATE_FOR_VALUES(std::initializer_list<std::int32_t> operands);
// op reg,value.
void EMIT_REGISTER_IMMEDIATE(std::int32_t opcode, std::int32_t reg, std::int32_t value);
// A jump to the current location plus `distance` bytes.
void JUMP_AHEAD(std::int32_t opcode, std::int32_t distance);
// LEA r,[operand]; PUSH r.
void PUSH_ADDRESS_OF(Word* operand);
// LEA reg,[operand + displacement] into a fixed register, which is freed
// first and left locked.
void LOAD_ADDRESS_INTO(std::int32_t reg, Word* operand, std::int32_t displacement = 0);
// ST0 leaves the register model without being popped (a live temporary
// in it is stored first), so that an instruction may change it in place.
void DETACH_X87_TOP();
// Sets CURRENT_OPCODE, TREE_OPERAND_CURSOR and OPERAND_DISPLACEMENT.
void AT_OPERAND(Word* operand, std::int32_t opcode, std::int32_t displacement = 0);

}  // namespace korvo
