/*
 * Generates the x86 and x87 instructions for assignment, sign-bit and arithmetic records. Three
 * handlers take the record from the generator state, have its operands evaluated, and pick
 * integer, real, complex or character code by type. An instruction is made in two steps: the
 * shared CODEGEN fields (operand cursor, opcode, displacement, flags) are set, then an EMIT
 * function uses them, so the settings must come directly before the call. RESULT_REGISTER passes a
 * value on, with -1 where no register is to be taken as holding it. When an evaluation answers
 * false, the code gives up at once without completing the record.
 */
#include "compiler/codegen/assignment_arithmetic.h"

#include <algorithm>
#include <array>

#include "compiler/codegen/check_sequences.h"
#include "compiler/codegen/conversions.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_building.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

constexpr std::uint32_t C_STYLE_ROUTINE = 0x8000;  // H3A: declared C_EXTERNAL or STDCALL

GeneratorState& gen() { return CODEGEN.GEN; }

bool is_constant(const Word* operand) { return OPERAND_KIND(operand[0]) == CONSTANT_OPERAND; }
// Both codes count because a swap can bring a subtracted operand to the front: 5 - X turned round
// is -X + 5, whose first operator is MINUS_OP and not UNARY_MINUS_OP.
bool negated(std::int32_t operator_code) {
  return operator_code == UNARY_MINUS_OP || operator_code == MINUS_OP;
}

// The displacement goes back to 0 unless one is passed, so an offset left by an earlier
// instruction cannot reach this one. Further settings must follow this call.
void at(Word* operand, std::int32_t opcode, std::int32_t displacement = 0) {
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  CODEGEN.CURRENT_OPCODE = opcode;
  CODEGEN.OPERAND_DISPLACEMENT = displacement;
}

// A store into the assignment's target: in memory, its address tested in
// checking mode.
void at_target(Word* target, std::int32_t opcode) {
  at(target, opcode);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  CODEGEN.CHECK_OPERAND_ADDRESS = gen().CHECKING;
}

// Must come straight after the arithmetic instruction, because the jump tests the overflow flag
// which that instruction set and which a later one could change.
void overflow_check() {
  if (gen().CHECKING) EMIT_CHECK_FAILURE_CALL(op::JNO, OVERFLOW_FAILURE);
}

// A triple is an operator word and the two words of its operand. As the operator travels with its
// operand, A - B becomes -B + A and keeps its value.
void swap_triples(Word* record, std::int32_t a, std::int32_t b) {
  std::swap_ranges(TRIPLE(record, a), TRIPLE(record, a) + 3, TRIPLE(record, b));
}

// The value of a 1-, 2- or 4-byte integer constant operand, with its sign.
std::int32_t signed_constant(const Word* operand) {
  // A one-byte constant is sign-extended from its low eight bits: 255 comes back as -1.
  std::int32_t value = CONSTANT_OPERAND_VALUE(operand);
  return TYPE_BYTE_SIZE(OPERAND_TYPE(operand[0])) == 1 ? static_cast<std::int8_t>(value) : value;
}

// ---- Assignment --------------------------------------------------------------------

// x = x op y with the target updated in memory by one instruction; false
// when the source has no such form.
bool in_place_update(Word* target, Word* source) {
  // False means that no instruction was emitted and integer_store must do the work. True means
  // that the assignment was dealt with here, which includes an evaluation that failed: the caller
  // then learns of the failure from STOPPED or ENDED.
  if (!IS_DOWN(source[0])) return false;
  Word* record = RECORD_OF(source);
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  if ((kind != PLUS_MINUS_RECORD && kind != AND_RECORD && kind != OR_RECORD && kind != NOT_RECORD) || n >= 3)
    return false;
  // One instruction has one operand size, so two operands of different types need the widening
  // that integer_arithmetic does.
  if (n == 2 && OPERAND_TYPE(OPERAND(record, 1)[0]) != OPERAND_TYPE(OPERAND(record, 2)[0])) return false;
  // X = Y + X is turned into X = X + Y. The swap stays in the record even if false is answered
  // later, which is harmless since the operators moved too.
  if (n == 2 && OPERAND(record, 2)[1] == target[1]) swap_triples(record, 1, 2);
  Word* first = OPERAND(record, 1);
  if (OPERAND_KIND(first[0]) != OPERAND_KIND(target[0]) || first[1] != target[1]) return false;
  // The XOR with 1 changes just the lowest bit of the byte at the target's address, turning 0 into
  // 1 and 1 into 0, whatever the target's size.
  if (kind == NOT_RECORD) {
    if (!EVALUATE_OPERAND_AT(target)) return true;
    at_target(target, op::XORB);
    CODEGEN.OPERAND_IMMEDIATE = 1;
    EMIT_OPERAND_WITH_IMMEDIATE();
    CODEGEN.RESULT_REGISTER = -1;
    return true;
  }
  if (n != 2) return false;
  const std::int32_t first_operator = static_cast<std::int32_t>(OPERATOR_WORD(record, 1));
  // X = -X + Y has no single instruction that updates memory, so a minus on the first operand is
  // left to the general path.
  if (kind == PLUS_MINUS_RECORD && first_operator != PLUS_OP) return false;
  Word* second = OPERAND(record, 2);
  const auto second_operator = static_cast<std::int32_t>(OPERATOR_WORD(record, 2));
  const bool subtract = kind == PLUS_MINUS_RECORD && second_operator == MINUS_OP;
  const std::int32_t size = TYPE_BYTE_SIZE(OPERAND_TYPE(target[0]));
  std::int32_t opcode = kind == AND_RECORD  ? op::BY_SIZE(size, op::ANDB, op::ANDH, op::AND)
                        : kind == OR_RECORD ? op::BY_SIZE(size, op::ORB, op::ORH, op::OR)
                        : subtract          ? op::BY_SIZE(size, op::SUBB, op::SUBH, op::SUB)
                                            : op::BY_SIZE(size, op::ADDB, op::ADDH, op::ADD);
  const bool arithmetic = kind == PLUS_MINUS_RECORD;
  if (is_constant(second)) {
    const std::int32_t value = signed_constant(second);
    if (!EVALUATE_OPERAND_AT(target)) return true;
    // The signed change to the target: X - 1 gives -1 and so DEC, while X - (-1) gives 1 and so
    // INC.
    const std::int32_t step = subtract ? -value : value;
    // With checking on, a step of one takes the ADD or SUB path as well, since the overflow check
    // is attached there.
    if (arithmetic && !gen().CHECKING && (step == 1 || step == -1)) {
      at_target(target, step == 1 ? op::BY_SIZE(size, op::INCB, op::INCH, op::INC)
                                  : op::BY_SIZE(size, op::DECB, op::DECH, op::DEC));
      EMIT_OPERAND_ONLY();
    } else {
      at_target(target, opcode);
      // The plain value and not the step, as the opcode already says whether to add or subtract.
      CODEGEN.OPERAND_IMMEDIATE = value;
      EMIT_OPERAND_WITH_IMMEDIATE();
      if (arithmetic) overflow_check();
    }
  } else {
    // x86 cannot combine two memory operands, so the second goes through a register. Both are
    // evaluated first, so that the code for the target's address is out before the value is
    // fetched.
    if (!EVALUATE_OPERAND_AT(second) || !EVALUATE_OPERAND_AT(target)) return true;
    CODEGEN.TREE_OPERAND_CURSOR = second;
    FETCH_VALUE();
    at_target(target, opcode);
    EMIT_OPERAND_FROM_REG();
    if (arithmetic) overflow_check();
  }
  CODEGEN.RESULT_REGISTER = -1;
  return true;
}

void integer_store(Word* target, Word* source) {
  if (!EVALUATE_OPERAND_AT(source) || !EVALUATE_OPERAND_AT(target)) return;
  // The move has the width of the source, not of the target, so the two are expected to have the
  // same size by now.
  const std::int32_t opcode =
      op::BY_SIZE(TYPE_BYTE_SIZE(OPERAND_TYPE(source[0])), op::MOVB, op::MOVH, op::MOV);
  // A constant goes into the instruction itself and needs no register.
  if (is_constant(source)) {
    at_target(target, opcode);
    CODEGEN.OPERAND_IMMEDIATE = LITERAL_INTEGER_VALUE(*SYMBOL_OF(source));
    EMIT_OPERAND_WITH_IMMEDIATE();
    CODEGEN.RESULT_REGISTER = -1;
    return;
  }
  CODEGEN.TREE_OPERAND_CURSOR = source;
  FETCH_VALUE();
  at_target(target, opcode);
  EMIT_OPERAND_FROM_REG();  // the register still holds the value afterwards
}

// A move of a numeric value of `size` bytes as a CHARACTER move.
void block_move(Word* record, Word* target, Word* source, std::int32_t size) {
  // Both operator words, which character_store compares as those of target and source, receive the
  // same size, and one length symbol serves both sides. A value of 8 bytes is thus moved like a
  // CHARACTER*8 into a CHARACTER*8.
  OPERATOR_WORD(record, 1) = size;
  OPERATOR_WORD(record, 2) = size;
  SYMBOL_ENTRY* length = INTEGER_LITERAL(size);
  MOVE_CHARACTER(target, source, length, length, gen().CHECKING);
  CODEGEN.RESULT_REGISTER = -1;
}

// An array element or substring can be known either by its operand kind or by the kind of its
// symbol entry, so both are tested.
bool array_target(const Word* target) {
  Word kind = OPERAND_KIND(target[0]);
  const SYMBOL_ENTRY* entry = SYMBOL_OF(target);
  return kind == ARRAY_OPERAND || kind == SUBSTRING_OPERAND ||
         (entry && (entry->KIND & KIND_MASK) == ELEMENT_ENTRY_KIND);
}

// Whether the value that the source leaves in ST0 is exactly the value that
// a store of `type` writes. The x87 computes to 64 bits, so a computed value
// rounds on the store; only a conversion of a value read from memory whose
// type the target holds exactly (REAL to DOUBLE PRECISION, INTEGER*2 to
// REAL, INTEGER to DOUBLE PRECISION) reaches ST0 unrounded.
bool stored_exactly(Word* source, std::uint32_t type) {
  if (OPERAND_KIND(source[0]) != DOWN_OPERAND) return false;
  Word* record = RECORD_OF(source);
  if (RECORD_KIND(record) != TYPE_CONVERSION_RECORD) return false;
  const Word* converted = OPERAND(record, 1);
  const Word kind = OPERAND_KIND(converted[0]);
  // A converted value that was itself computed may carry more bits in ST0 than memory can hold, so
  // just variables, elements and constants pass.
  if (kind != NAME_OPERAND && kind != ARRAY_OPERAND && kind != CONSTANT_OPERAND) return false;
  std::uint32_t from = OPERAND_TYPE(converted[0]);
  // A complex type's number is two above that of its real part.
  if (IS_COMPLEX_TYPE(from)) from -= 2;  // its real part
  const bool single = SINGLE_PRECISION(type);
  // DOUBLE PRECISION holds either real type exactly. REAL holds just REAL: a DOUBLE PRECISION
  // source makes both halves of the test false.
  if (IS_FLOATING_TYPE(from)) return !single || SINGLE_PRECISION(from);
  // REAL has a 24-bit significand, so INTEGER*2 fits but the INTEGER 16777217 does not. DOUBLE
  // PRECISION has 53 bits and holds any four-byte integer.
  if (IS_INTEGER_TYPE(from)) return TYPE_BYTE_SIZE(from) <= (single ? 2 : 4);
  return false;
}

void real_store(Word* record, Word* target, Word* source, std::uint32_t type) {
  // Asked before the evaluation, because the answer depends on the source operand still pointing
  // at its conversion record.
  const bool exact = stored_exactly(source, type);
  if (!EVALUATE_OPERAND_AT(target) || !EVALUATE_OPERAND_AT(source)) return;
  // Looked up after the evaluation: a name, literal or element means that the value lies in
  // memory, and anything else is fetched to ST0 below.
  const SYMBOL_ENTRY* value = SYMBOL_OF(source);
  const std::int32_t kind = value ? value->KIND & KIND_MASK : 0;
  if (kind == NAME_KIND || kind == LITERAL_KIND || kind == ELEMENT_ENTRY_KIND) {
    // Memory to memory: no coprocessor instruction.
    block_move(record, target, source, TYPE_BYTE_SIZE(type));
    return;
  }
  CODEGEN.TREE_OPERAND_CURSOR = source;
  FETCH_VALUE();
  // FSTP pops ST0, so whatever later uses need must be secured before the store is emitted.
  KEEP_X87_TOP_FOR_LATER_USES();
  at_target(target, SINGLE_PRECISION(type) ? op::FSTP : op::DFSTP);
  EMIT_OPERAND_ONLY();
  // The register may stand for the variable just when its value is exact. After X = A*B, ST0 could
  // hold bits that X lost in rounding, and a following statement would compute with a value
  // different from the one in memory. Elements and value temporaries are not kept either.
  if (array_target(target) || IS_VALUE_TEMPORARY(SYMBOL_OF(target)) || !exact) {
    POP_80287_STACK();
    CODEGEN.RESULT_REGISTER = -1;
  } else {
    // The stored value may stay in ST0 as a phantom for the next statement:
    // the register holds exactly what the variable now holds.
    CODEGEN.RESULT_REGISTER = PHANTOM_REGISTER() == 0 ? ST0 : -1;
  }
  // WAIT holds the processor until the coprocessor has dealt with pending exceptions, so that one
  // raised by the store shows up here and not at some later instruction.
  EMIT_OP(op::WAIT);
}

// Leaves word in the generator state for the code of the source record, which can then write its
// result straight into the target. STORED_DIRECTLY starts at 0 and is read after the source's
// evaluation: if still 0, the caller has to move the value itself.
void note_source_record(Word* target, Word* source, std::uint32_t type, bool may_store_directly) {
  GeneratorState& g = gen();
  g.TARGET_OPERAND = target;
  g.ASSIGNMENT_TYPE = type;
  g.STORED_DIRECTLY = 0;
  Word kind = OPERAND_KIND(source[0]);
  g.SOURCE_RECORD =
      may_store_directly && (kind == DOWN_OPERAND || kind == FUNCTION_OPERAND) ? RECORD_OF(source) : nullptr;
}

void complex_store(Word* record, Word* target, Word* source, std::uint32_t type) {
  // The target comes first, because the source's code may store into it and needs its address by
  // then.
  if (!EVALUATE_OPERAND_AT(target)) return;
  note_source_record(target, source, type, true);
  if (!EVALUATE_OPERAND_AT(source)) return;
  // Cleared once the source is done, so that a record evaluated later does not take this target
  // for its own.
  gen().SOURCE_RECORD = nullptr;
  if (!gen().STORED_DIRECTLY) block_move(record, target, source, TYPE_BYTE_SIZE(type));
  CODEGEN.RESULT_REGISTER = -1;
}

void character_store(Word* record, Word* target, Word* source) {
  GeneratorState& g = gen();
  if (!EVALUATE_OPERAND_AT(target)) return;
  // Evaluating the source sets LENGTH_SYMBOL again, so the target's length has to be saved here.
  // The move below uses both, the saved one and the newer one.
  SYMBOL_ENTRY* target_length = g.LENGTH_SYMBOL;
  bool direct = true;
  if (OPERAND_KIND(source[0]) == FUNCTION_OPERAND) {
    // A function's result goes straight into the target only when it has
    // the target's length, or the function returns a C string.
    Word target_words = OPERATOR_WORD(record, 1);
    Word source_words = OPERATOR_WORD(record, 2);
    const SYMBOL_ENTRY* callee = SYMBOL_OF(OPERAND(RECORD_OF(source), 1));
    // With words of 8 and 8 the result may go straight to the target. With 8 and 4 it may not, and
    // MOVE_CHARACTER gets both lengths to settle the difference. Words that are equal but not
    // above zero do not count.
    direct =
        (target_words > 0 && target_words == source_words) || (callee && (callee->H3A & C_STYLE_ROUTINE));
  }
  note_source_record(target, source, CHTYPE, direct);
  if (!EVALUATE_OPERAND_AT(source)) return;
  g.SOURCE_RECORD = nullptr;
  if (!g.STORED_DIRECTLY) MOVE_CHARACTER(target, source, target_length, g.LENGTH_SYMBOL, g.CHECKING);
  CODEGEN.RESULT_REGISTER = -1;
}

// ---- Arithmetic --------------------------------------------------------------------

std::int32_t integer_instruction(std::int32_t operator_code, std::int32_t size) {
  switch (operator_code) {
    case MULTIPLY_OP:
      return op::BY_SIZE(size, op::IMULB, op::IMULH, op::IMUL);
    case MINUS_OP:
      return op::BY_SIZE(size, op::SUBB, op::SUBH, op::SUB);
    case DIVIDE_OP:
      return op::BY_SIZE(size, op::IDIVB, op::IDIVH, op::IDIV);
    default:
      return op::BY_SIZE(size, op::ADDB, op::ADDH, op::ADD);
  }
}

// The accumulator widened in place to `type`; answers its new number.
std::int32_t widen_accumulator(std::int32_t reg, std::uint32_t from, std::uint32_t to) {
  // The same register under its wider name, so the extension needs no second register. The sign is
  // kept: -1 in a byte, 0xFF, becomes 0xFFFFFFFF in 32 bits. The branch without a four-byte result
  // can just be one byte to two.
  std::int32_t wider = REGISTER_IN_TYPE(reg, to);
  if (TYPE_BYTE_SIZE(to) == 4)
    EMIT_OP_REG_REG(TYPE_BYTE_SIZE(from) == 1 ? op::MOVSXB : op::MOVSX, wider, reg);
  else
    EMIT_OP_REG_REG(op::MOVSXBH, wider, reg);
  return wider;
}

// An operand narrower than the accumulator, widened into a register of the
// accumulator's size.
std::int32_t widened_operand(Word* operand, std::int32_t accumulator, std::uint32_t accumulator_type) {
  // The lock keeps the fetch from choosing the accumulator, which holds the partial result. The
  // extension flag is a request to the fetch that follows.
  LOCK_REGISTER(accumulator);
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  if (TYPE_BYTE_SIZE(accumulator_type) == 4)
    gen().EXTEND_TO_32 = 1;
  else
    gen().EXTEND_BYTE_TO_16 = 1;
  FETCH_VALUE();
  UNLOCK_REGISTER(accumulator);
  return static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
}

void integer_arithmetic(Word* record, std::int32_t kind, std::int32_t n) {
  GeneratorState& g = gen();
  Word* first = OPERAND(record, 1);
  std::uint32_t accumulator_type = OPERAND_TYPE(first[0]);
  const bool division = kind == DIVISION_RECORD;
  // IDIV takes its dividend from EAX, extended into EDX, and leaves the remainder in EDX. EDX is
  // therefore emptied and locked before anything is fetched, and unlocked after the divide.
  if (division) {
    g.WANTED_REGISTER = EAX;
    FREE_AND_LOCK_REGISTER(EDX);
  } else if (kind == MULTIPLICATION_RECORD && accumulator_type == I1TYPE) {
    g.WANTED_REGISTER = EAX;  // IMULB multiplies AL
  }
  // If the second operand is wider, the first is extended while it is fetched, which saves a
  // separate widening in the loop. INTEGER*2 + INTEGER starts out with a 32-bit accumulator.
  if (n >= 2) {
    const std::uint32_t second_type = OPERAND_TYPE(OPERAND(record, 2)[0]);
    if (second_type == I4TYPE && TYPE_BYTE_SIZE(accumulator_type) < 4) {
      g.EXTEND_TO_32 = 1;
      g.LOCKED_SOURCE_ALLOWED = 0;
      accumulator_type = I4TYPE;
    } else if (second_type == I2TYPE && accumulator_type == I1TYPE) {
      g.EXTEND_BYTE_TO_16 = 1;
      g.LOCKED_SOURCE_ALLOWED = 0;
      accumulator_type = I2TYPE;
    }
  }
  CODEGEN.TREE_OPERAND_CURSOR = first;
  FETCH_VALUE();
  auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  // The register is about to be overwritten by the arithmetic, so it must stop counting as a copy
  // of the first operand.
  FREE_REGISTER(reg);
  if (negated(static_cast<std::int32_t>(OPERATOR_WORD(record, 1)))) {
    EMIT_OP_REG(op::BY_SIZE(TYPE_BYTE_SIZE(accumulator_type), op::NEGB, op::NEGH, op::NEG), reg);
    // Negation overflows for one value per size, the most negative: -128 in a byte has no positive
    // counterpart.
    overflow_check();
  }
  for (std::int32_t i = 2; i <= n; ++i) {
    Word* operand = OPERAND(record, i);
    const std::uint32_t type = OPERAND_TYPE(operand[0]);
    const auto operator_code = static_cast<std::int32_t>(OPERATOR_WORD(record, i));
    // Needed from the third operand on. In INTEGER*1 + INTEGER*2 + INTEGER the first sum is made
    // in 16 bits, and the accumulator grows to 32 just before the last addition.
    if (TYPE_BYTE_SIZE(type) > TYPE_BYTE_SIZE(accumulator_type)) {
      reg = widen_accumulator(reg, accumulator_type, type);
      accumulator_type = type;
    }
    const std::int32_t size = TYPE_BYTE_SIZE(accumulator_type);
    const std::int32_t opcode = integer_instruction(operator_code, size);
    const bool narrower = TYPE_BYTE_SIZE(type) < size;
    if (division) {
      // The dividend's sign must fill the upper half before the divide: CBW extends AL into AX,
      // CWD AX into DX, CDQ EAX into EDX.
      EMIT_OP(op::BY_SIZE(size, op::CBW, op::CWD, op::CDQ));
      if (narrower) {
        // The divisor is widened after the sign extension, which is possible because the
        // accumulator and EDX are both locked and the fetch must find another register.
        EMIT_OP_REG(opcode, widened_operand(operand, reg, accumulator_type));
      } else {
        at(operand, opcode);
        EMIT_OPERAND_ONLY();
      }
      UNLOCK_REGISTER(EDX);
      continue;
    }
    // These short forms emit no overflow check, so checking mode goes round them.
    if (is_constant(operand) && !g.CHECKING && !narrower) {
      const std::int32_t value = LITERAL_INTEGER_VALUE(*SYMBOL_OF(operand));
      // K + 1 becomes INC and K + (-1) becomes DEC. K - 1 has MINUS_OP and goes on to the ordinary
      // SUB.
      if (operator_code == PLUS_OP && (value == 1 || value == -1)) {
        EMIT_OP_REG(value == 1 ? op::BY_SIZE(size, op::INCB, op::INCH, op::INC)
                               : op::BY_SIZE(size, op::DECB, op::DECH, op::DEC),
                    reg);
        continue;
      }
      // Works on the full 32-bit register even for shorter types, since the low bits of a product
      // depend on just the low bits of its factors. If it answers false, the ordinary
      // multiplication follows.
      if (operator_code == MULTIPLY_OP && MULTIPLY_BY_CONSTANT(REGISTER_32(reg), value)) continue;
    }
    if (narrower) {
      EMIT_OP_REG_REG(opcode, reg, widened_operand(operand, reg, accumulator_type));
    } else if (opcode == op::IMULB) {
      at(operand, opcode);  // AX := AL * operand
      EMIT_OPERAND_ONLY();
    } else {
      at(operand, opcode);
      CODEGEN.RESULT_REGISTER = reg;
      EMIT_REG_FROM_OPERAND();
    }
    overflow_check();
  }
  const std::uint32_t record_type = RECORD_TYPE(record);
  // A record wider than its operands gets the extension at the end, after the arithmetic was done
  // in the operands' size.
  if (TYPE_BYTE_SIZE(record_type) > TYPE_BYTE_SIZE(accumulator_type))
    reg = widen_accumulator(reg, accumulator_type, record_type);
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, record_type);
  COMPLETE_RECORD_VALUE();
}

void real_arithmetic(Word* record, std::int32_t n) {
  // -A+B is computed as B-A.
  if (n >= 2 && OPERATOR_WORD(record, 1) == MINUS_OP) swap_triples(record, 1, 2);
  Word* first = OPERAND(record, 1);
  const std::uint32_t first_type = OPERAND_TYPE(first[0]);
  // The x87 has eight stack registers, and loading onto a full stack spoils the value, so room is
  // made before the first load.
  MAKE_ROOM_ON_X87_STACK();
  CODEGEN.TREE_OPERAND_CURSOR = first;
  // FILD has no one-byte form. The value is extended to 32 bits in a general register, put into a
  // temporary and loaded from there.
  if (first_type == I1TYPE) {
    gen().EXTEND_TO_32 = 1;
    FETCH_VALUE();
    SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(I4TYPE);
    EMIT_OP_MEM_REG(op::MOV, temporary, REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER)));
    EMIT_OP_MEM(op::FILD, temporary);
    // FILD was emitted directly, so the compile-time picture of the stack has to be told of the
    // new entry.
    PUSH_80287_STACK();
  } else if (IS_INTEGER_TYPE(first_type)) {
    ALLOCATE_RESULT_REGISTER(R4TYPE);
    at(first, first_type == I2TYPE ? op::FILDH : op::FILD);
    EMIT_OPERAND_ONLY();
    PUSH_80287_STACK();
  } else {
    FETCH_VALUE();
  }
  FREE_X87_TOP_FOR_RESULT();
  // Reached for a lone -A, and for -A-B, where the swap above brings another minus to the front.
  if (negated(static_cast<std::int32_t>(OPERATOR_WORD(record, 1)))) EMIT_OP(op::FCHS);
  CODEGEN.RESULT_REGISTER = ST0;
  for (std::int32_t i = 2; i <= n; ++i) {
    Word* operand = OPERAND(record, i);
    const auto operator_code = static_cast<std::int32_t>(OPERATOR_WORD(record, i));
    // Holds for the second operand alone, while ST0 still contains A. In A*A*A with A = 3, ST0 is
    // 9 at the third operand, and multiplying it by itself would give 81 and not 27.
    if (OPTIONS.optimise && i == 2 && operand[1] == first[1] && operand[0] == first[0]) {
      // A*A and A+A on ST0 itself.
      SYMBOL_ENTRY* value = SYMBOL_OF(operand);
      // The second operand is not fetched here, so its use of the temporary is counted off by
      // hand, and not below zero.
      if (IS_VALUE_TEMPORARY(value) && value->H5 > 0) --value->H5;
      const std::int32_t opcode = operator_code == MULTIPLY_OP ? op::FMUL
                                  : operator_code == MINUS_OP  ? op::FSUB
                                  : operator_code == DIVIDE_OP ? op::FDIV
                                                               : op::FADD;
      EMIT_X87_ST_ST(opcode, 0, 0);
      continue;
    }
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    X87_COMBINE_WITH_OPERAND(OPERAND_TYPE(operand[0]), 0);
    CODEGEN.RESULT_REGISTER = ST0;
  }
  CODEGEN.RESULT_REGISTER = ST0;
  COMPLETE_RECORD_VALUE();
}

// A part of a complex operand loaded onto the x87 stack.
void load_part(Word* operand, std::int32_t part) {
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  MAKE_ROOM_ON_X87_STACK();
  // Part 0 is the real part, part 1 the imaginary part directly behind it: 4 bytes on for single
  // precision, 8 for double.
  at(operand, SINGLE_PRECISION(type) ? op::FLD : op::DFLD, part * PART_SIZE(type));
  EMIT_OPERAND_ONLY();
  PUSH_80287_STACK();
}

void store_result_parts(std::uint32_t type) {
  Word* result = gen().RESULT_OPERAND;
  const std::int32_t store = SINGLE_PRECISION(type) ? op::FSTP : op::DFSTP;
  // The real part is stored first because it lies on top of the stack. Callers must leave the
  // parts in that order.
  for (std::int32_t part : {0, 1}) {
    at(result, store, part * PART_SIZE(type));
    // The address is tested when the result goes into the assignment's own target.
    if (gen().STORED_DIRECTLY) CODEGEN.CHECK_OPERAND_ADDRESS = gen().CHECKING;
    EMIT_OPERAND_ONLY();
    POP_80287_STACK();
  }
  EMIT_OP(op::WAIT);
}

void complex_sum(Word* record, std::int32_t n, std::uint32_t type) {
  CHOOSE_RESULT_OPERAND(type, 0);
  // The imaginary sum is made first, so the real one ends on top as store_result_parts needs. For
  // (1,2) + (3,4) the stack holds 6 and then 4 above it. Nothing is stored until both sums exist,
  // so a target that is also an operand is read before it changes.
  for (std::int32_t part : {1, 0}) {
    Word* first = OPERAND(record, 1);
    load_part(first, part);
    if (negated(static_cast<std::int32_t>(OPERATOR_WORD(record, 1)))) EMIT_OP(op::FCHS);
    for (std::int32_t i = 2; i <= n; ++i) {
      Word* operand = OPERAND(record, i);
      const std::uint32_t operand_type = OPERAND_TYPE(operand[0]);
      const bool minus = OPERATOR_WORD(record, i) == MINUS_OP;
      // The opcode follows the precision of the operand in memory, not of the result, so single
      // and double operands can be mixed.
      const std::int32_t opcode =
          SINGLE_PRECISION(operand_type) ? (minus ? op::FSUB : op::FADD) : (minus ? op::DFSUB : op::DFADD);
      at(operand, opcode, part * PART_SIZE(operand_type));
      EMIT_OPERAND_ONLY();
    }
  }
  store_result_parts(type);
  COMPLETE_IN_RESULT_OPERAND();
}

// Products and quotients by the run-time routines, which take the two
// values on the x87 stack (real parts on top) and leave the result there.
void complex_product(Word* record, std::int32_t n, std::uint32_t type) {
  // Two values of two parts each take four stack entries, so what the stack held before is cleared
  // away first.
  FLUSH_80287_STACK();
  load_part(OPERAND(record, 1), 1);
  load_part(OPERAND(record, 1), 0);
  for (std::int32_t i = 2; i <= n; ++i) {
    load_part(OPERAND(record, i), 1);
    load_part(OPERAND(record, i), 0);
    // The registers are given up before the call, so that nothing is expected to survive in them.
    FREE_ALL_REGISTERS();
    // The lowest bit of the operator word tells a division from a multiplication.
    const bool quotient = (OPERATOR_WORD(record, i) & 1) != 0;
    EMIT_CALL(RUNTIME_ROUTINE(quotient ? "CDIV@@" : "CMPY@@", PROGRAM_UNIT_USAGE));
    // Four entries went into the routine and two come back, so the model drops two. The result
    // then serves as the left operand of the next round.
    POP_80287_STACK();
    POP_80287_STACK();
  }
  CHOOSE_RESULT_OPERAND(type, 0);
  store_result_parts(type);
  COMPLETE_IN_RESULT_OPERAND();
}

// Inside a Multiple record the end of the statement forgets only the first
// target's copies: a later target's old value must go from the registers
// at once.
void forget_assigned(const SYMBOL_ENTRY* assigned) {
  if (!assigned) return;
  // Unless the unsafe option is set, assigning one variable with shared storage makes the copies
  // of every such variable stale, since they may overlap.
  const bool shared = !OPTIONS.unsafe && (assigned->H3 & STORAGE_SHARED);
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  auto stale = [&](const SYMBOL_ENTRY* holder) {
    return holder && (holder == assigned || (shared && (holder->H3 & STORAGE_SHARED)));
  };
  // A register can be noted as holding two symbols at once. The second is checked first, so that
  // it can move up when the first goes stale: with X and Y noted, assigning X leaves Y alone in
  // first place. If both are stale, the register ends with neither.
  for (std::size_t s = 0; s < model.GRINF.size(); ++s) {
    if (stale(model.GRINF1[s])) model.GRINF1[s] = nullptr;
    if (stale(model.GRINF[s])) {
      model.GRINF[s] = model.GRINF1[s];
      model.GRINF1[s] = nullptr;
    }
  }
}

}  // namespace

void HANDLE_EQUALS_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* target = OPERAND(record, 1);
  Word* source = OPERAND(record, 2);
  g.STATEMENT_TARGET = EXPR.STATEMENT_FIRST_NAME;
  // The source's type chooses the path. What is neither character, complex nor floating goes to
  // the integer code.
  const std::uint32_t type = OPERAND_TYPE(source[0]);
  if (type == CHTYPE) {
    character_store(record, target, source);
  } else if (IS_COMPLEX_TYPE(type)) {
    complex_store(record, target, source, type);
  } else if (IS_FLOATING_TYPE(type)) {
    real_store(record, target, source, type);
  } else if (!in_place_update(target, source)) {
    integer_store(target, source);
  }
  // The store helpers return nothing about a failed evaluation, so it is found out here, before
  // the record is completed.
  if (g.STOPPED || g.ENDED) return;
  const SYMBOL_ENTRY* assigned = SYMBOL_OF(target);
  if (g.IN_MULTIPLE_RECORD) forget_assigned(assigned);
  // In the optimisation passes a statement may assign a numbered temporary. That is then the
  // statement's target, in place of its first name.
  if (CODEGEN.OPTIMISATION_PASS > 0 && assigned && (assigned->KIND & KIND_MASK) == NUMBERED_TEMPORARY_KIND)
    g.STATEMENT_TARGET = const_cast<SYMBOL_ENTRY*>(assigned);
  COMPLETE_STATEMENT_RECORD();
}

// Copies the value through general registers and changes its sign bit there, without the x87. AND
// with 0x7FFFFFFF turns -1.5, 0xBFC00000, into 1.5, 0x3FC00000, and XOR with 0x80000000 turns one
// into the other either way.
void HANDLE_REAL_NEGATION() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* target = OPERAND(record, 1);
  Word* source = OPERAND(record, 2);
  // ADJTREE left the kind of the replaced inner record in this operator word, so anything but
  // ABS_RECORD means negation.
  const bool absolute = OPERATOR_WORD(record, 1) == ABS_RECORD;
  const std::uint32_t type = RECORD_TYPE(record);
  g.STATEMENT_TARGET = EXPR.STATEMENT_FIRST_NAME;
  if (!EVALUATE_OPERAND_AT(target) || !EVALUATE_OPERAND_AT(source)) return;
  // Every word is read before one is written: the two may share storage.
  const std::int32_t words = TYPE_BYTE_SIZE(type) / 4;
  std::array<std::int32_t, 2> regs{};
  for (std::int32_t k = 0; k < words; ++k) {
    regs[static_cast<std::size_t>(k)] = ALLOCATE_REGISTER();
    // Without the lock, the second word of a DOUBLE PRECISION value could be given the same
    // register.
    LOCK_REGISTER(regs[static_cast<std::size_t>(k)]);
    at(source, op::MOV, 4 * k);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    CODEGEN.RESULT_REGISTER = regs[static_cast<std::size_t>(k)];
    EMIT_REG_FROM_OPERAND();
  }
  const std::int32_t sign = regs[static_cast<std::size_t>(words - 1)];  // the high word holds the sign
  EMIT_REGISTER_IMMEDIATE(absolute ? op::AND : op::XOR, sign,
                          absolute ? 0x7FFFFFFF : static_cast<std::int32_t>(0x80000000u));
  for (std::int32_t k = 0; k < words; ++k) {
    at_target(target, op::MOV);
    // Must follow at_target, which sets the displacement to 0. Otherwise both words of a DOUBLE
    // PRECISION value would be written to the first four bytes.
    CODEGEN.OPERAND_DISPLACEMENT = 4 * k;
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    CODEGEN.RESULT_REGISTER = regs[static_cast<std::size_t>(k)];
    EMIT_OPERAND_FROM_REG();
    UNLOCK_REGISTER(regs[static_cast<std::size_t>(k)]);
  }
  if (g.IN_MULTIPLE_RECORD) forget_assigned(SYMBOL_OF(target));
  CODEGEN.RESULT_REGISTER = -1;
  COMPLETE_STATEMENT_RECORD();
}

void HANDLE_ARITHMETIC_RECORD() {
  Word* record = gen().CURRENT_RECORD;
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  // The operands are evaluated from last to first, and before any arithmetic is emitted: the
  // functions below rely on finding them ready.
  for (std::int32_t i = n; i >= 1; --i)
    if (!EVALUATE_RECORD_OPERAND(i)) return;
  const std::uint32_t type = RECORD_TYPE(record);
  if (IS_INTEGER_TYPE(type))
    integer_arithmetic(record, kind, n);
  else if (IS_COMPLEX_TYPE(type) && kind == PLUS_MINUS_RECORD)
    complex_sum(record, n, type);
  else if (IS_COMPLEX_TYPE(type))
    complex_product(record, n, type);
  else
    real_arithmetic(record, n);
}

}  // namespace korvo
