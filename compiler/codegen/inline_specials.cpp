// The special routines compiled in line (MOVE@, MATCH@, PUSH@, POP@, FILL@,
// the bit routines, IN@, OUT@), the pointer step CHAIN@, the value of a
// format variable, and the values that the DO-loop optimiser keeps in
// registers or frame slots. SPECIAL_CALL_PREPASS has turned their calls into records
// of their own kinds; operand 1 is still the routine's name and the
// arguments follow it in source order.
#include <algorithm>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/conversions.h"
#include "compiler/codegen/element_addressing.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/codegen/neighbours.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/emit/relocations.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

constexpr std::int32_t ROUTINE_USED_INCONSISTENTLY = 266;
constexpr Word RUN_TIME_LENGTH = static_cast<Word>(0x80000000u);
constexpr std::int32_t LONGEST_CONSTANT_MOVE = 32767;
constexpr std::int32_t CS_PREFIX = 0x2E;
constexpr std::int32_t IN_AL_DX = 0xEC;
constexpr std::int32_t OUT_DX_AL = 0xEE;

GeneratorState& gen() { return CODEGEN.GEN; }
std::int32_t& sense() { return CODEGEN.CODEGEN_REQUEST.JUMP_SENSE; }

// The argument count of a special is fixed; otherwise the statement stops
// with message 266 naming the routine.
bool has_arguments(std::int32_t wanted) {
  if (CURRENT_OPERAND_COUNT() - 1 == wanted) return true;
  DRIVER.CURRENT_SYMBOL = SYMBOL_OF(CURRENT_OPERAND(1));
  REPORT_ERROR(ROUTINE_USED_INCONSISTENTLY);
  STOP_STATEMENT_CODE();
  return false;
}

// The value of the operand in the fixed register `reg` (at the operand's
// size, or widened to 32 bits), which is left locked.
void value_into(std::int32_t reg, Word* operand, bool widen) {
  GeneratorState& g = gen();
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  g.WANTED_REGISTER = reg;
  g.EXTEND_TO_32 = widen ? 1 : 0;
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  FETCH_VALUE();
  const std::int32_t held = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  if (held == reg) {
    LOCK_REGISTER(reg);
    return;
  }
  FREE_AND_LOCK_REGISTER(reg);
  const std::uint32_t moved = widen ? I4TYPE : type;
  EMIT_OP_REG_REG(op::BY_SIZE(TYPE_BYTE_SIZE(moved), op::MOVB, op::MOVH, op::MOV), REGISTER_IN_TYPE(reg, moved),
                  REGISTER_IN_TYPE(held, moved));
}

// The record's value in `reg`, taken at the record type's size.
void complete_in(std::int32_t reg) {
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, RECORD_TYPE(gen().CURRENT_RECORD));
  COMPLETE_RECORD_VALUE();
}

// A subroutine-like special has no value and ends the statement's code.
void complete_as_subroutine() {
  RETURN_WITHOUT_VALUE();
  CODEGEN.RESULT_REGISTER = -1;
  COMPLETE_STATEMENT_RECORD();
}

// In jump mode the flags decide: `taken` is the jump when the tested
// condition holds (its opposite when the jump sense is inverted).
void jump_on_flags(std::int32_t taken, std::int32_t opposite) {
  SAVE_LIVE_TEMPORARIES();
  FLUSH_80287_STACK();
  RESTORE_STATEMENT_STACK();
  EMIT_JUMP_TO_LABEL((sense() & 1) ? opposite : taken, gen().RECORD_JUMP_LABEL);
  RETURN_WITHOUT_VALUE();
}

// The byte count of MOVE@ and MATCH@ as a length symbol holding 32 bits,
// and the operator word of the areas: the count when it is a small
// constant, else the mark of a length only the run time knows.
SYMBOL_ENTRY* byte_count(Word* count, Word& length_word) {
  if (IS_CONSTANT(count[0])) {
    // Evaluation has made the constant a literal.
    const std::int32_t n = LITERAL_INTEGER_VALUE(*SYMBOL_OF(count));
    length_word = n >= 0 && n <= LONGEST_CONSTANT_MOVE ? static_cast<Word>(n) : RUN_TIME_LENGTH;
    return INTEGER_LITERAL(n);
  }
  length_word = RUN_TIME_LENGTH;
  SYMBOL_ENTRY* value = SYMBOL_OF(count);
  if (OPERAND_TYPE(count[0]) == I4TYPE && value) return value;
  // A narrower count is widened into a temporary of its own.
  CODEGEN.TREE_OPERAND_CURSOR = count;
  return STORE_IN_INTEGER_TEMPORARY();
}

// PUSH@ and POP@ of a CHARACTER value: a block move between the value and
// the stack, ECX bytes.
void move_character_on_stack(Word* x, bool push) {
  GeneratorState& g = gen();
  SYMBOL_ENTRY* length = g.LENGTH_SYMBOL;
  g.WANTED_REGISTER = ECX;
  DRIVER.CURRENT_SYMBOL = length;
  FETCH_INTEGER_SYMBOL();
  const std::int32_t held = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  FREE_AND_LOCK_REGISTER(ECX);
  if (held != ECX) EMIT_OP_REG_REG(op::MOV, ECX, held);
  if (push) {
    LOAD_ADDRESS_INTO(ESI, x);
    EMIT_OP_REG_REG(op::SUB, ESP, ECX);
    FREE_AND_LOCK_REGISTER(EDI);
    EMIT_OP_REG_REG(op::MOV, EDI, ESP);
  } else {
    LOAD_ADDRESS_INTO(EDI, x);
    FREE_AND_LOCK_REGISTER(ESI);
    EMIT_OP_REG_REG(op::MOV, ESI, ESP);
  }
  UNLOCK_REGISTER(ECX);
  EMIT_OP(op::REP);
  EMIT_OP(op::MOVSB);
  if (!push) EMIT_OP_REG_REG(op::ADD, ESP, ECX);
  UNLOCK_REGISTER(ESI);
  UNLOCK_REGISTER(EDI);
}

void memory_word(Word* x, std::int32_t opcode, std::int32_t displacement) {
  AT_OPERAND(x, opcode, displacement);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_OPERAND_ONLY();
}

}  // namespace

void HANDLE_FILL() {
  if (!has_arguments(3) || !EVALUATE_FOR_VALUES({2, 3, 4})) return;
  Word* destination = CURRENT_OPERAND(2);
  Word* count = CURRENT_OPERAND(3);
  Word* fill = CURRENT_OPERAND(4);
  if (OPERAND_TYPE(fill[0]) == CHTYPE) {
    // A CHARACTER fill value gives its first byte.
    FREE_AND_LOCK_REGISTER(EAX);
    AT_OPERAND(fill, op::MOVB);
    CODEGEN.RESULT_REGISTER = AL;
    EMIT_REG_FROM_OPERAND();
  } else {
    value_into(EAX, fill, false);
  }
  value_into(ECX, count, true);
  LOAD_ADDRESS_INTO(EDI, destination);
  EMIT_OP(op::REP);
  EMIT_OP(op::STOSB);
  for (std::int32_t reg : {EAX, ECX, EDI}) UNLOCK_REGISTER(reg);
  FREE_ALL_REGISTERS();
  complete_as_subroutine();
}

void HANDLE_MOVE_MATCH() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  if (!has_arguments(3) || !EVALUATE_FOR_VALUES({2, 3, 4})) return;
  Word* first = CURRENT_OPERAND(2);
  Word* second = CURRENT_OPERAND(3);
  Word length_word = 0;
  SYMBOL_ENTRY* length = byte_count(CURRENT_OPERAND(4), length_word);
  OPERATOR_WORD(record, 2) = length_word;
  OPERATOR_WORD(record, 3) = length_word;
  if (RECORD_KIND(record) == MOVE_RECORD) {
    MOVE_CHARACTER(second, first, length, length, 0);
    RESET_REGISTER_MODEL();
    complete_as_subroutine();
    return;
  }
  COMPARE_CHARACTER(first, second, length, length, true);
  if (g.RECORD_JUMP_LABEL) {
    jump_on_flags(op::JE, op::JNE);
    return;
  }
  FREE_REGISTER(EDX);
  EMIT_OP_REG(op::SETE, DL);
  EMIT_REGISTER_IMMEDIATE(op::AND, EDX, 1);
  complete_in(EDX);
}

void HANDLE_PUSH_POP() {
  if (!has_arguments(1) || !EVALUATE_FOR_VALUES({2})) return;
  Word* x = CURRENT_OPERAND(2);
  const bool push = RECORD_KIND(gen().CURRENT_RECORD) == PUSH_RECORD;
  const std::uint32_t type = OPERAND_TYPE(x[0]);
  if (type == CHTYPE) {
    move_character_on_stack(x, push);
  } else if (push) {
    // From the top word down, so that the value lies on the stack in
    // memory order; a value of 1 or 2 bytes still takes a whole word.
    for (std::int32_t left = TYPE_BYTE_SIZE(type); left > 0; left -= 4)
      memory_word(x, op::PUSH, std::max(left - 4, 0));
  } else {
    const std::int32_t size = TYPE_BYTE_SIZE(type);
    std::int32_t left = size;
    for (; left >= 4; left -= 4) memory_word(x, op::POP, size - left);
    if (left == 2) {
      memory_word(x, op::POPH, 0);
      EMIT_REGISTER_IMMEDIATE(op::ADD, ESP, 2);
    } else if (left == 1) {
      const std::int32_t reg = ALLOCATE_BYTE_REGISTER();
      EMIT_OP_REG(op::POPH, REGISTER_IN_TYPE(reg, I2TYPE));
      AT_OPERAND(x, op::MOVB);
      CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, I1TYPE);
      CODEGEN.FORCE_MEMORY_OPERAND = 1;
      EMIT_OPERAND_FROM_REG();
      EMIT_REGISTER_IMMEDIATE(op::ADD, ESP, 2);
    }
  }
  RESET_REGISTER_MODEL();
  complete_as_subroutine();
}

void HANDLE_BIT_RECORD() {
  GeneratorState& g = gen();
  const std::int32_t kind = RECORD_KIND(g.CURRENT_RECORD);
  if (!has_arguments(2) || !EVALUATE_FOR_VALUES({2, 3})) return;
  Word* bits = CURRENT_OPERAND(2);
  g.EXTEND_TO_32 = 1;
  CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(3);
  FETCH_VALUE();
  const std::int32_t number = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  // The bit number may reach past the first word of the string.
  AT_OPERAND(bits, kind == SET_BIT_RECORD ? op::BTS : kind == CLEAR_BIT_RECORD ? op::BTR : op::BT);
  CODEGEN.RESULT_REGISTER = number;
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_OPERAND_FROM_REG();
  if (kind != TEST_BIT_RECORD) {
    RESET_REGISTER_MODEL();
    complete_as_subroutine();
    return;
  }
  if (g.RECORD_JUMP_LABEL) {
    jump_on_flags(op::JC, op::JNC);
    return;
  }
  const std::int32_t reg = ALLOCATE_REGISTER();
  EMIT_OP_REG_REG(op::SBB, reg, reg);
  EMIT_REGISTER_IMMEDIATE(op::AND, reg, 1);
  complete_in(reg);
}

void HANDLE_PORT_INPUT() {
  if (!has_arguments(1) || !EVALUATE_FOR_VALUES({2})) return;
  value_into(EDX, CURRENT_OPERAND(2), false);
  FREE_REGISTER(EAX);
  EMIT_OP_REG_REG(op::SUB, EAX, EAX);
  EMIT_DB(IN_AL_DX);
  UNLOCK_REGISTER(EDX);
  complete_in(EAX);
}

void HANDLE_PORT_OUTPUT() {
  if (!has_arguments(2) || !EVALUATE_FOR_VALUES({2, 3})) return;
  value_into(EAX, CURRENT_OPERAND(3), false);
  value_into(EDX, CURRENT_OPERAND(2), false);
  EMIT_DB(OUT_DX_AL);  // only the low byte of the value is written
  UNLOCK_REGISTER(EAX);
  UNLOCK_REGISTER(EDX);
  complete_as_subroutine();
}

void HANDLE_CHAIN() {
  if (!EVALUATE_FOR_VALUES({1})) return;
  Word* pointer = CURRENT_OPERAND(1);
  CODEGEN.TREE_OPERAND_CURSOR = pointer;
  FETCH_VALUE();
  const std::int32_t reg = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  // The register keeps the old address, which is the record's value; the
  // variable receives the word it pointed at.
  FREE_REGISTER(reg);
  LOCK_REGISTER(reg);
  // A CS prefix marks the PUSH, so that the run time tells a broken chain
  // from other faults.
  EMIT.LISTING_COMMENT = " Helps BREXT recognise chain exception|";
  EMIT_DB(CS_PREFIX);
  CLEAR_OPERAND_FIELDS();
  EMIT.OPERANDS.BASE = reg;
  EMIT_OP_MEM(op::PUSH, EMIT.REGISTER_INDIRECT_ENTRY);
  memory_word(pointer, op::POP, 0);
  UNLOCK_REGISTER(reg);
  complete_in(reg);
}

void HANDLE_FORMAT_ADDRESS() {
  if (!EVALUATE_FOR_VALUES({1})) return;
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  AT_OPERAND(CURRENT_OPERAND(1), op::MOVSX);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_REG_FROM_OPERAND();
  // ADD reg,imm32 with the immediate kept in its long form and relocated
  // against the code section: the code offset becomes an address. The
  // instruction must be in the code buffer when the relocation is made.
  if (EMIT.PEEPHOLE_QUEUE_ON) PEEPHOLE_OPTIMISER(0, 1);
  EMIT.LISTING_COMMENT = " Adjusted to point at routine start|";
  CLEAR_OPERAND_FIELDS();
  EMIT.OPERANDS.IMMEDIATE = 0;
  EMIT.OPERANDS.KEEP_IMM32_FLAG = 1;
  EMIT_OP_REG_REG(op::ADD, reg, IMMEDIATE_OPERAND);
  ImageBuffer& code = EMIT.CODE_BUFFER;
  RELOC_CODE_ADDRESS(code.IMAGE + (code.LOCATION - code.ORIGIN) - 4, 0);
  complete_in(reg);
}

// A value kept by the DO-loop optimiser: no code, the loop temporary of
// its register or slot is the value.
void HANDLE_LOOP_VALUE() {
  const std::int32_t place = CONSTANT_OPERAND_VALUE(CURRENT_OPERAND(1));
  GET_TEMPORARY(static_cast<Word>(place), RECORD_TYPE(gen().CURRENT_RECORD));
}

// SBIn@(r) = value into a register that the DO-loop optimiser keeps: a
// load, which holds the register for the rest of the loop, or r plus or
// minus a value.
void HANDLE_REGISTER_UPDATE() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::int32_t number = -CONSTANT_OPERAND_VALUE(CURRENT_OPERAND(1));
  const Word operation = OPERATOR_WORD(record, 2);
  // A load takes the register from whatever it held; the value is
  // computed in the others.
  if (operation == 0) FREE_AND_LOCK_REGISTER(number);
  if (!EVALUATE_FOR_VALUES({2})) return;
  const std::uint32_t type = RECORD_TYPE(record);
  const std::int32_t reg = type == I2TYPE ? number + 8 : number;
  const std::int32_t size = TYPE_BYTE_SIZE(type);
  std::int32_t opcode = 0;
  if (IS_FLOATING_TYPE(type)) {
    const bool single = type == R4TYPE;
    opcode = operation == 0 ? (single ? op::FLD : op::DFLD)
             : operation == PLUS_OP ? (single ? op::FADD : op::DFADD)
                                    : (single ? op::FSUB : op::DFSUB);
  } else {
    opcode = operation == 0 ? op::BY_SIZE(size, op::MOVB, op::MOVH, op::MOV)
             : operation == PLUS_OP ? op::BY_SIZE(size, op::ADDB, op::ADDH, op::ADD)
                                    : op::BY_SIZE(size, op::SUBB, op::SUBH, op::SUB);
  }
  AT_OPERAND(CURRENT_OPERAND(2), opcode);
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
  // No copy of another value stays known in it: the loop's value is named
  // afresh at every use.
  const auto slot = static_cast<std::size_t>(SLOT_OF_REGISTER(number));
  CODEGEN.REGISTER_MODEL.GRINF[slot] = nullptr;
  CODEGEN.REGISTER_MODEL.GRINF1[slot] = nullptr;
  if (operation == 0) {
    HOLD_LOOP_REGISTER(number);
    EMIT_LOCKING_MARK(reg);
  }
  // The register keeps the loop's value, not this statement's.
  CODEGEN.RESULT_REGISTER = -1;
  COMPLETE_STATEMENT_RECORD();
}

}  // namespace korvo
