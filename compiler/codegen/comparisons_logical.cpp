// Relational and logical records. Each is compiled either for a value (0
// or 1 in a register) or, when its parent asks for a jump, as conditional
// jumps to RECORD_JUMP_LABEL taken exactly when the value XOR the jump
// sense is true: .AND. and .OR. then give one jump per operand and never
// build a value.
#include <algorithm>
#include <array>

#include "compiler/codegen/conversions.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

GeneratorState& gen() { return CODEGEN.GEN; }
std::int32_t& sense() { return CODEGEN.CODEGEN_REQUEST.JUMP_SENSE; }

// Relations 1-6: .LT. .LE. .EQ. .GE. .GT. .NE. The negation of an ordered
// relation is its complement only for integers and characters: with a NaN
// neither x .LT. y nor x .GE. y holds.
using RelationTable = std::array<std::int32_t, 7>;
constexpr RelationTable NEGATION = {0, 4, 5, 6, 1, 2, 3};
constexpr RelationTable SIGNED_JUMP = {0, op::JL, op::JLE, op::JE, op::JGE, op::JG, op::JNE};
constexpr RelationTable UNSIGNED_JUMP = {0, op::JB, op::JBE, op::JE, op::JAE, op::JA, op::JNE};
constexpr RelationTable SIGNED_SET = {0, op::SETL, op::SETLE, op::SETE, op::SETGE, op::SETG, op::SETNE};
constexpr RelationTable UNSIGNED_SET = {0, op::SETB, op::SETBE, op::SETE, op::SETAE, op::SETA, op::SETNE};

// FCOM and FTST set C0 (AH bit 0) when ST0 is the less, C3 (AH bit 6) when
// the two are equal, and C0, C2 (AH bit 2) and C3 together when they are
// unordered. SAHF makes C0 the carry, C2 the parity and C3 the zero flag;
// "above" and "above or equal" are false when unordered, so .GT. and .GE.
// read SAHF's flags. The others TEST AH against two condition bits whose
// parity is odd exactly when the relation holds: C0 and C2 for .LT. (C0
// alone), C0 and C3 for .LE. (either alone), C2 and C3 for .EQ. and .NE.
// (C3 alone).
constexpr std::array<X87Relation, 7> X87_RELATIONS = {{
    {0, 0, 0, 0},
    {0x05, op::JNP, op::JP, op::SETNP},  // .LT.
    {0x41, op::JNP, op::JP, op::SETNP},  // .LE.
    {0x44, op::JNP, op::JP, op::SETNP},  // .EQ.
    {0, op::JAE, op::JB, op::SETAE},     // .GE.
    {0, op::JA, op::JBE, op::SETA},      // .GT.
    {0x44, op::JP, op::JNP, op::SETP},   // .NE.
}};

std::size_t at_relation(std::int32_t r) { return static_cast<std::size_t>(r); }

bool is_literal(const Word* operand) {
  const SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  return value && (value->KIND & KIND_MASK) == LITERAL_KIND;
}

// SETcc DL and AND EDX,1: the value of a comparison whose flags are set,
// in EDX at the record type's size.
void set_in_edx(std::int32_t set) {
  FREE_REGISTER(EDX);
  EMIT_OP_REG(set, DL);
  EMIT_REGISTER_IMMEDIATE(op::AND, EDX, 1);
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(EDX, RECORD_TYPE(gen().CURRENT_RECORD));
  COMPLETE_RECORD_VALUE();
}

// The end of a relation whose flags are set: in jump mode `jump`, else the
// 0/1 value that `set` gives.
void complete_relation(std::int32_t jump, std::int32_t set, SYMBOL_ENTRY* pending) {
  GeneratorState& g = gen();
  if (g.RECORD_JUMP_LABEL) {
    SAVE_LIVE_TEMPORARIES();
    FLUSH_80287_STACK();
    RESTORE_STATEMENT_STACK();
    EMIT_JUMP_TO_LABEL(jump, g.RECORD_JUMP_LABEL);
    if (pending) PLACE_LOCAL_LABEL(pending);
    RETURN_WITHOUT_VALUE();
    return;
  }
  if (pending) {
    SAVE_LIVE_TEMPORARIES();
    PLACE_LOCAL_LABEL(pending);
  }
  const std::int32_t reg = ALLOCATE_BYTE_REGISTER();
  EMIT_OP_REG(set, reg + 16);
  EMIT_REGISTER_IMMEDIATE(op::AND, reg, 1);
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

// ST0 compared with the operand at the cursor (CURRENT_OPCODE FCOMP or
// DFCOMP); the compared value leaves the x87 stack.
void x87_compare_with_operand(std::uint32_t type) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  bool widened = true;
  std::int32_t reg = FIND_VALUE_REGISTER(value, type, widened);
  if (!IS_X87_REGISTER(reg)) {
    DETACH_X87_TOP();
    EMIT_OPERAND_ONLY();
    POP_80287_STACK();
    return;
  }
  reg = REALISE_PHANTOM_REGISTER(reg);
  const std::int32_t i = reg - ST0;
  if (IS_VALUE_TEMPORARY(value) && value->H5 > 0) --value->H5;
  if ((IS_VALUE_TEMPORARY(value) && value->H5 > 0) || i != 1) {
    EMIT_X87_ST_ST(op::FCOM, 0, i);
    return;
  }
  DETACH_X87_TOP();
  CODEGEN.REGISTER_MODEL.GRINF[FIRST_X87_SLOT + 1] = nullptr;
  CODEGEN.REGISTER_MODEL.GRINF1[FIRST_X87_SLOT + 1] = nullptr;
  EMIT_OP(op::FCOMPP);
  POP_80287_STACK();
  POP_80287_STACK();
}

// One part of two complex operands compared: load operand 1's part,
// compare with operand 2's, the flags set for .EQ. or .NE.
const X87Relation& compare_complex_parts(Word* first, Word* second, std::uint32_t type, std::int32_t displacement,
                                         std::int32_t r) {
  const bool single = SINGLE_PRECISION(type);
  ALLOCATE_RESULT_REGISTER(R4TYPE);
  AT_OPERAND(first, single ? op::FLD : op::DFLD, displacement);
  EMIT_OPERAND_ONLY();
  PUSH_80287_STACK();
  SAVE_LIVE_TEMPORARIES();
  AT_OPERAND(second, single ? op::FCOMP : op::DFCOMP, displacement);
  EMIT_OPERAND_ONLY();
  POP_80287_STACK();
  const X87Relation& relation = X87_FLAGS_FOR_RELATION(r);
  FLUSH_80287_STACK();
  return relation;
}

// Whether the value of an evaluated operand is held on the x87 stack.
bool on_x87_stack(const Word* operand, std::uint32_t type) {
  bool widened = true;
  return IS_X87_REGISTER(FIND_VALUE_REGISTER(SYMBOL_OF(operand), type, widened));
}

// COMPLEX .EQ. or .NE.: the imaginary parts first, and when they are
// unequal (or unordered) the relation is decided.
void compare_complex(Word* first, Word* second, std::uint32_t type, std::int32_t r) {
  SYMBOL_ENTRY* target = gen().RECORD_JUMP_LABEL;
  const X87Relation& parts = compare_complex_parts(first, second, type, PART_SIZE(type), RELATION_NE);
  SYMBOL_ENTRY* skip = nullptr;
  if (target && r == RELATION_NE) {
    EMIT_JUMP_TO_LABEL(parts.jump_if_true, target);
  } else {
    // A value is set from the flags that the jump leaves.
    skip = NEW_LOCAL_LABEL();
    EMIT_JUMP_TO_LABEL(parts.jump_if_true, skip);
  }
  const X87Relation& relation = compare_complex_parts(first, second, type, 0, r);
  complete_relation(relation.jump_if_true, relation.set_if_true, skip);
}

// REAL or DOUBLE PRECISION operands. A jump taken when the relation fails
// is the relation's own "false" jump, never the opposite relation's.
void compare_real(Word* first, Word* second, std::uint32_t type, std::int32_t r, bool on_failure) {
  // .LT. and .LE. are .GT. and .GE. of the operands swapped, which SAHF
  // answers in one byte where TEST AH takes three; the swap also saves a
  // load when only operand 2 is on the x87 stack.
  if ((r == RELATION_LT || r == RELATION_LE) && !on_x87_stack(first, type)) {
    std::swap(first, second);
    r = r == RELATION_LT ? RELATION_GT : RELATION_GE;
  }
  CODEGEN.TREE_OPERAND_CURSOR = first;
  FETCH_VALUE();
  AT_OPERAND(second, SINGLE_PRECISION(type) ? op::FCOMP : op::DFCOMP);
  x87_compare_with_operand(type);
  const X87Relation& relation = X87_FLAGS_FOR_RELATION(r);
  complete_relation(on_failure ? relation.jump_if_false : relation.jump_if_true, relation.set_if_true, nullptr);
}

// CHARACTER operands compared in line: equal lengths by CMP or REPE CMPSB,
// a blank by REPE SCASB; unequal lengths by CCOMP@.
void compare_strings(Word* first, Word* second, SYMBOL_ENTRY* first_length, SYMBOL_ENTRY* second_length,
                     bool equality_only) {
  const std::int32_t p = CONSTANT_LENGTH_OF(first_length);
  const std::int32_t q = CONSTANT_LENGTH_OF(second_length);
  const bool constant_second = OPERAND_KIND(second[0]) == CONSTANT_OPERAND;
  const SYMBOL_ENTRY* literal = SYMBOL_OF(second);
  if (equality_only && constant_second && q == 1 && *POINTER_OF<const char>(literal->H4) == ' ' && p != 1) {
    LOAD_ADDRESS_INTO(EDI, first);
    MAKE_NAME_OPERAND(first_length);
    LOAD_REGISTER_WIDENED(ECX);
    FREE_REGISTER(EAX);
    FREE_REGISTER(ECX);
    EMIT_REGISTER_IMMEDIATE(op::MOVB, AL, 0x20);
    EMIT_OP(op::REP);
    EMIT_OP(op::SCASB);
    UNLOCK_REGISTER(EDI);
    return;
  }
  const bool same = (p > 0 && p == q) || (p == 0 && first_length == second_length);
  if (same && (p == 1 || (equality_only && (p == 2 || p == 4)))) {
    const std::int32_t compare = op::BY_SIZE(p, op::CMPB, op::CMPH, op::CMP);
    if (constant_second) {
      AT_OPERAND(first, compare);
      CODEGEN.OPERAND_IMMEDIATE = LITERAL_INTEGER_VALUE(*literal);
      EMIT_OPERAND_WITH_IMMEDIATE();
      return;
    }
    const std::uint32_t part = p == 1 ? I1TYPE : p == 2 ? I2TYPE : I4TYPE;
    Word* loaded = p == 1 ? first : second;
    Word* compared = p == 1 ? second : first;
    const std::int32_t reg = p == 1 ? ALLOCATE_BYTE_REGISTER() : ALLOCATE_REGISTER();
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, part);
    AT_OPERAND(loaded, op::BY_SIZE(p, op::MOVB, op::MOVH, op::MOV));
    EMIT_REG_FROM_OPERAND();
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, part);
    AT_OPERAND(compared, compare);
    EMIT_REG_FROM_OPERAND();
    CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(reg - 1)] = nullptr;
    return;
  }
  LOAD_ADDRESS_INTO(EDI, second);
  if (!same) {
    MAKE_NAME_OPERAND(second_length);
    LOAD_REGISTER_WIDENED(EDX);
    LOCK_REGISTER(EDX);
  }
  LOAD_ADDRESS_INTO(ESI, first);
  MAKE_NAME_OPERAND(first_length);
  LOAD_REGISTER_WIDENED(ECX);
  LOCK_REGISTER(ECX);
  for (std::int32_t reg : {EDI, EDX, ESI, ECX}) UNLOCK_REGISTER(reg);
  if (same) {
    EMIT_OP(op::REP);
    EMIT_OP(op::CMPSB);
  } else {
    FREE_ALL_REGISTERS();
    EMIT_CALL(RUNTIME_ROUTINE("CCOMP@", EXTERNAL_FUNCTION_USAGE));
  }
}

// The operands of a value-mode And, Or or Neqv combined bit by bit.
void combine_operands() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  const std::int32_t saved_sense = sense();
  sense() = 0;
  SYMBOL_ENTRY* label = g.RECORD_JUMP_LABEL;
  for (std::int32_t i = n; i >= 1; --i) {
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_RECORD_OPERAND(i)) return;
  }
  sense() = saved_sense;
  CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
  FETCH_VALUE();
  auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  FREE_REGISTER(reg);
  std::uint32_t current = OPERAND_TYPE(CURRENT_OPERAND(1)[0]);
  for (std::int32_t i = 2; i <= n; ++i) {
    Word* operand = CURRENT_OPERAND(i);
    std::uint32_t type = OPERAND_TYPE(operand[0]);
    const std::int32_t size = TYPE_BYTE_SIZE(type);
    if (size > TYPE_BYTE_SIZE(current)) {
      const std::int32_t wide = REGISTER_IN_TYPE(reg, type);
      EMIT_OP_REG_REG(size == 4 ? (TYPE_BYTE_SIZE(current) == 1 ? op::MOVSXB : op::MOVSX) : op::MOVSXBH, wide,
                      reg);
      reg = wide;
      current = type;
    } else if (size < TYPE_BYTE_SIZE(current)) {
      // A narrower operand is brought to the running value's size first.
      LOCK_REGISTER(reg);
      CODEGEN.TREE_OPERAND_CURSOR = operand;
      g.EXTEND_TO_32 = TYPE_BYTE_SIZE(current) == 4;
      g.EXTEND_BYTE_TO_16 = TYPE_BYTE_SIZE(current) == 2;
      FETCH_VALUE();
      UNLOCK_REGISTER(reg);
      const auto other = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
      const std::int32_t size_now = TYPE_BYTE_SIZE(current);
      EMIT_OP_REG_REG(kind == AND_RECORD  ? op::BY_SIZE(size_now, op::ANDB, op::ANDH, op::AND)
                      : kind == OR_RECORD ? op::BY_SIZE(size_now, op::ORB, op::ORH, op::OR)
                                          : op::BY_SIZE(size_now, op::XORB, op::XORH, op::XOR),
                      reg, other);
      continue;
    }
    const std::int32_t opcode = kind == AND_RECORD  ? op::BY_SIZE(size, op::ANDB, op::ANDH, op::AND)
                                : kind == OR_RECORD ? op::BY_SIZE(size, op::ORB, op::ORH, op::OR)
                                                    : op::BY_SIZE(size, op::XORB, op::XORH, op::XOR);
    AT_OPERAND(operand, opcode);
    CODEGEN.RESULT_REGISTER = reg;
    EMIT_REG_FROM_OPERAND();
  }
  CODEGEN.RESULT_REGISTER = reg;
  if (label) {
    FLUSH_80287_STACK();
    EMIT_JUMP_TO_LABEL(sense() ? op::JE : op::JNE, label);
    RETURN_WITHOUT_VALUE();
    return;
  }
  COMPLETE_RECORD_VALUE();
}

}  // namespace

// ---- Shared steps --------------------------------------------------------------------

bool EVALUATE_FOR_VALUES(std::initializer_list<std::int32_t> operands) {
  for (std::int32_t i : operands) {
    gen().OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_RECORD_OPERAND(i)) return false;
  }
  return true;
}

void EMIT_REGISTER_IMMEDIATE(std::int32_t opcode, std::int32_t reg, std::int32_t value) {
  EMIT.OPERANDS.IMMEDIATE = value;
  EMIT_OP_REG_REG(opcode, reg, IMMEDIATE_OPERAND);
}

void JUMP_AHEAD(std::int32_t opcode, std::int32_t distance) {
  EMIT.OPERANDS.DISPLACEMENT = distance;
  EMIT_JUMP_TO_LABEL(opcode, EMIT.HERE_SYMBOL);
}

void PUSH_ADDRESS_OF(Word* operand) {
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  AT_OPERAND(operand, op::LEA);
  EMIT_REG_FROM_OPERAND();
  EMIT_OP_REG(op::PUSH, reg);
}

void LOAD_ADDRESS_INTO(std::int32_t reg, Word* operand, std::int32_t displacement) {
  FREE_AND_LOCK_REGISTER(reg);
  AT_OPERAND(operand, op::LEA, displacement);
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
}

void DETACH_X87_TOP() {
  CODEGEN.STORE_WITHOUT_POP = 1;
  FREE_REGISTER(ST0);
  CODEGEN.STORE_WITHOUT_POP = 0;
}

void AT_OPERAND(Word* operand, std::int32_t opcode, std::int32_t displacement) {
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  CODEGEN.CURRENT_OPCODE = opcode;
  CODEGEN.OPERAND_DISPLACEMENT = displacement;
}

void X87_STATUS_TO_AX() {
  FREE_REGISTER(EAX);
  EMIT_OP(op::WAIT);
  EMIT.LISTING_COMMENT = "80287 Condition codes to ax|";
  EMIT_OP(op::FSTSWAX);
}

const X87Relation& TEST_X87_RELATION(std::int32_t r) {
  const X87Relation& relation = X87_RELATIONS[at_relation(r)];
  if (relation.test_mask == 0) EMIT_OP(op::SAHF);
  else EMIT_REGISTER_IMMEDIATE(op::TESTB, AH, relation.test_mask);
  return relation;
}

const X87Relation& X87_FLAGS_FOR_RELATION(std::int32_t r) {
  X87_STATUS_TO_AX();
  return TEST_X87_RELATION(r);
}

void COMPARE_CHARACTER(Word* first, Word* second, SYMBOL_ENTRY* first_length, SYMBOL_ENTRY* second_length,
                       bool equality_only) {
  compare_strings(first, second, first_length, second_length, equality_only);
}

void JUMP_ON_REGISTER_VALUE(std::uint32_t type) {
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  EMIT_OP_REG_REG(op::BY_SIZE(TYPE_BYTE_SIZE(type), op::ORB, op::ORH, op::OR), reg, reg);
  FLUSH_80287_STACK();
  RESTORE_STATEMENT_STACK();
  EMIT_JUMP_TO_LABEL(sense() ? op::JE : op::JNE, gen().RECORD_JUMP_LABEL);
  RETURN_WITHOUT_VALUE();
}

void JUMP_ON_OPERAND_VALUE(std::uint32_t type) {
  FETCH_VALUE();
  JUMP_ON_REGISTER_VALUE(type);
}

void RETURN_WITHOUT_VALUE() {
  CODEGEN.RESULT_REGISTER = 0;
  DRIVER.CURRENT_SYMBOL = nullptr;
}

SYMBOL_ENTRY* NEW_LOCAL_LABEL() {
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  DRIVER.CURRENT_SYMBOL = current;
  return label;
}

void PLACE_LOCAL_LABEL(SYMBOL_ENTRY* label) {
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  DRIVER.CURRENT_SYMBOL = label;
  PLACE_OLD_LABEL();
  DRIVER.CURRENT_SYMBOL = current;
}

std::int32_t CONSTANT_LENGTH_OF(const SYMBOL_ENTRY* length) {
  if (!length || (length->KIND & KIND_MASK) != LITERAL_KIND) return 0;
  return std::max(LITERAL_INTEGER_VALUE(*length), 0);
}

// ---- The records ----------------------------------------------------------------------

void HANDLE_RELATIONAL_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* first = CURRENT_OPERAND(1);
  Word* second = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({2})) return;
  SYMBOL_ENTRY* second_length = g.LENGTH_SYMBOL;
  if (!EVALUATE_FOR_VALUES({1})) return;
  SYMBOL_ENTRY* first_length = g.LENGTH_SYMBOL;
  std::int32_t r = RECORD_KIND(record) - 11;
  const std::uint32_t type = OPERAND_TYPE(first[0]);
  // In jump mode with the sense inverted the jump is taken when the
  // relation fails.
  const bool on_failure = g.RECORD_JUMP_LABEL && (sense() & 1);
  if (IS_FLOATING_TYPE(type) && !IS_COMPLEX_TYPE(type)) {
    compare_real(first, second, type, r, on_failure);
    return;
  }
  // .EQ. and .NE. are each other's complement for every type.
  if (on_failure) r = NEGATION[at_relation(r)];
  if (IS_COMPLEX_TYPE(type)) {
    compare_complex(first, second, type, r);
    return;
  }
  if (type == CHTYPE) {
    COMPARE_CHARACTER(first, second, first_length, second_length, r == 3 || r == 6);
    if (g.RECORD_JUMP_LABEL) {
      FLUSH_80287_STACK();
      RESTORE_STATEMENT_STACK();
      EMIT_JUMP_TO_LABEL(UNSIGNED_JUMP[at_relation(r)], g.RECORD_JUMP_LABEL);
      RETURN_WITHOUT_VALUE();
      return;
    }
    set_in_edx(UNSIGNED_SET[at_relation(r)]);
    return;
  }
  const std::int32_t compare = op::BY_SIZE(TYPE_BYTE_SIZE(type), op::CMPB, op::CMPH, op::CMP);
  if (is_literal(second)) {
    AT_OPERAND(first, compare);
    CODEGEN.OPERAND_IMMEDIATE = LITERAL_INTEGER_VALUE(*SYMBOL_OF(second));
    EMIT_OPERAND_WITH_IMMEDIATE();
  } else {
    CODEGEN.TREE_OPERAND_CURSOR = first;
    FETCH_VALUE();
    AT_OPERAND(second, compare);
    EMIT_REG_FROM_OPERAND();
  }
  complete_relation(SIGNED_JUMP[at_relation(r)], SIGNED_SET[at_relation(r)], nullptr);
}

// The bit patterns of REAL values of +0 up to infinity are ordered as the
// values are, as unsigned integers; clearing the sign bit makes ABS(x) such
// a value, or a NaN's pattern, which lies above infinity's. So .LT., .LE.,
// .EQ. and .NE. of the patterns hold exactly when the relations of the
// values do; .GE. and .GT. would hold for a NaN too, and become a test of
// the range from the bound (above it for .GT.) up to infinity's pattern.
// (ABS(x) .GT. infinity is never rewritten: its range is empty.)
void HANDLE_ABS_COMPARE() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* value = CURRENT_OPERAND(1);
  // The constant's bits are read before evaluation turns it into a literal.
  const std::int32_t bound = CONSTANT_OPERAND_VALUE(CURRENT_OPERAND(2));
  std::int32_t r = static_cast<std::int32_t>(OPERATOR_WORD(record, 1));
  if (!EVALUATE_FOR_VALUES({1})) return;
  const std::int32_t reg = ALLOCATE_REGISTER();
  LOCK_REGISTER(reg);
  AT_OPERAND(value, op::MOV);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
  EMIT_REGISTER_IMMEDIATE(op::AND, reg, 0x7FFFFFFF);
  if (r == RELATION_GE || r == RELATION_GT) {
    constexpr std::int32_t INFINITY_BITS = 0x7F800000;
    const std::int32_t low = bound + (r == RELATION_GT ? 1 : 0);
    if (low != 0) EMIT_REGISTER_IMMEDIATE(op::SUB, reg, low);
    EMIT_REGISTER_IMMEDIATE(op::CMP, reg, INFINITY_BITS - low);
    r = RELATION_LE;
  } else {
    EMIT_REGISTER_IMMEDIATE(op::CMP, reg, bound);
  }
  UNLOCK_REGISTER(reg);
  if (g.RECORD_JUMP_LABEL && (sense() & 1)) r = NEGATION[at_relation(r)];
  complete_relation(UNSIGNED_JUMP[at_relation(r)], UNSIGNED_SET[at_relation(r)], nullptr);
}

void HANDLE_NOT_RECORD() {
  GeneratorState& g = gen();
  if (g.RECORD_JUMP_LABEL) {
    sense() ^= 1;
    g.OPERAND_JUMP_LABEL = g.RECORD_JUMP_LABEL;
    const bool done = EVALUATE_RECORD_OPERAND(1);
    g.OPERAND_JUMP_LABEL = nullptr;
    sense() ^= 1;
    if (done) RETURN_WITHOUT_VALUE();
    return;
  }
  if (!EVALUATE_RECORD_OPERAND(1)) return;
  CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
  FETCH_VALUE();
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  FREE_REGISTER(reg);
  const std::uint32_t type = OPERAND_TYPE(CURRENT_OPERAND(1)[0]);
  EMIT_REGISTER_IMMEDIATE(type == L1TYPE ? op::XORB : type == L4TYPE ? op::XOR : op::XORH, reg, 1);
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_AND_OR_RECORD() {
  GeneratorState& g = gen();
  SYMBOL_ENTRY* target = g.RECORD_JUMP_LABEL;
  if (!target) {
    combine_operands();
    return;
  }
  const bool every = (RECORD_KIND(g.CURRENT_RECORD) == AND_RECORD) == (sense() == 0);
  const std::int32_t n = CURRENT_OPERAND_COUNT();
  if (!every) {
    // Any operand decides: each jumps to the target.
    for (std::int32_t i = n; i >= 1; --i) {
      g.OPERAND_JUMP_LABEL = target;
      if (!EVALUATE_RECORD_OPERAND(i)) return;
    }
    g.OPERAND_JUMP_LABEL = nullptr;
    RETURN_WITHOUT_VALUE();
    return;
  }
  // Every operand is needed: all but the first leave for a local label as
  // soon as one decides the other way.
  SYMBOL_ENTRY* skip = NEW_LOCAL_LABEL();
  sense() ^= 1;
  for (std::int32_t i = n; i >= 2; --i) {
    g.OPERAND_JUMP_LABEL = skip;
    if (!EVALUATE_RECORD_OPERAND(i)) {
      sense() ^= 1;
      return;
    }
  }
  sense() ^= 1;
  g.OPERAND_JUMP_LABEL = target;
  if (!EVALUATE_RECORD_OPERAND(1)) return;
  g.OPERAND_JUMP_LABEL = nullptr;
  PLACE_LOCAL_LABEL(skip);
  RETURN_WITHOUT_VALUE();
}

void HANDLE_NEQV_RECORD() { combine_operands(); }

void HANDLE_TEST_UNDER_MASK() {
  GeneratorState& g = gen();
  Word* first = CURRENT_OPERAND(1);
  Word* second = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({1, 2})) return;
  const std::uint32_t type = OPERAND_TYPE(first[0]);
  const std::int32_t test = op::BY_SIZE(TYPE_BYTE_SIZE(type), op::TESTB, op::TESTH, op::TEST);
  if (OPERAND_KIND(second[0]) == CONSTANT_OPERAND) {
    AT_OPERAND(first, test);
    CODEGEN.OPERAND_IMMEDIATE = LITERAL_INTEGER_VALUE(*SYMBOL_OF(second));
    EMIT_OPERAND_WITH_IMMEDIATE();
  } else {
    CODEGEN.TREE_OPERAND_CURSOR = first;
    FETCH_VALUE();
    AT_OPERAND(second, test);
    EMIT_REG_FROM_OPERAND();
  }
  const bool jump = g.RECORD_JUMP_LABEL != nullptr;
  const std::int32_t r = ((OPERATOR_WORD(g.CURRENT_RECORD, 1) != 0) != (jump && (sense() & 1))) ? 6 : 3;
  if (jump) {
    FLUSH_80287_STACK();
    EMIT_JUMP_TO_LABEL(SIGNED_JUMP[at_relation(r)], g.RECORD_JUMP_LABEL);
    RETURN_WITHOUT_VALUE();
    return;
  }
  set_in_edx(SIGNED_SET[at_relation(r)]);
}

}  // namespace korvo
