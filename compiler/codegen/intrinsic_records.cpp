// In-line intrinsics and run-time checks (ABS, SQRT, SIN, COS, AINT/DINT,
// CONJG, the range check of a value and the undefined-value check), and the
// complex, MAX/MIN, shift, LOC and MOD records.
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
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

constexpr std::int32_t UNDEFINED_VALUE_FAILURE = 112;
// The pattern is 0x80 in each byte, so its low part also serves for shorter values: 0x80 for a
// byte and 0x8080 for two. The cast makes it a negative immediate.
constexpr std::int32_t UNDEFINED_WORD = static_cast<std::int32_t>(0x80808080u);
// HANDLE_MAX_MIN compares the operator word with this code alone; every other code is taken as
// minimum.
constexpr std::int32_t MAXIMUM_CODE = 35;
constexpr std::int32_t TRUNCATE_CONTROL_WORD = 1;
constexpr std::int32_t NEAREST_CONTROL_WORD = 0;
// Check codes of the types that UNDEF@ checks, by type code.
constexpr std::int32_t COMPLEX8_CHECK_CODE = 5;
constexpr std::int32_t COMPLEX16_CHECK_CODE = 6;
constexpr std::int32_t CHARACTER_CHECK_CODE = 9;

GeneratorState& gen() { return CODEGEN.GEN; }
std::int32_t kind_of(const SYMBOL_ENTRY* entry) { return entry ? entry->KIND & KIND_MASK : 0; }
bool is_constant(const Word* operand) { return OPERAND_KIND(operand[0]) == CONSTANT_OPERAND; }

// Operands are evaluated from last to first, with the jump label cleared before each one so that
// none inherits the label of another. The first operand that answers false ends the walk, and the
// handlers then return without completing the record.
bool evaluate_all_backward() {
  for (std::int32_t i = CURRENT_OPERAND_COUNT(); i >= 1; --i) {
    gen().OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_RECORD_OPERAND(i)) return false;
  }
  return true;
}

// The operand fetched onto ST0 and detached from the temporary that held
// it, so that an instruction may change ST0 in place.
void x87_value(Word* operand) {
  // FETCH_VALUE takes its operand from the cursor, which must therefore be set first. The result
  // register is named last, so callers may emit an instruction on ST0 and complete the record at
  // once.
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  FETCH_VALUE();
  DETACH_X87_TOP();
  CODEGEN.RESULT_REGISTER = ST0;
}

// The integer value of the operand in a register of its own that may be
// changed; answers it.
std::int32_t own_register(Word* operand) {
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  FETCH_VALUE();
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  // Freeing comes after the fetch because the register may still hold a value that later uses
  // need; once it is released, a NEG or a shift may overwrite it.
  FREE_REGISTER(reg);
  return reg;
}

// Stores the two x87 values on top of the stack as the parts of a complex result. ST0 goes to
// first_offset, which must be 0 or PART_SIZE, and the value below it goes to the other part. With
// 4-byte parts, first_offset 4 gives the offsets 4 and then 0.
void store_parts(Word* result, std::uint32_t type, std::int32_t first_offset) {
  const bool single = SINGLE_PRECISION(type);
  for (std::int32_t offset : {first_offset, PART_SIZE(type) - first_offset}) {
    AT_OPERAND(result, single ? op::FSTP : op::DFSTP, offset);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    EMIT_OPERAND_ONLY();
    // FSTP pops the processor's stack, so the model is popped with it; otherwise the next store
    // would be made from a wrong idea of ST0.
    POP_80287_STACK();
  }
  // WAIT lets the coprocessor finish the stores, and report a pending exception, before later code
  // reads the result from memory.
  EMIT_OP(op::WAIT);
}

// Pushes one part of a complex operand, the real part at offset 0 or the imaginary part at
// PART_SIZE. Room is made before the load because the x87 stack has only eight registers, and the
// model is pushed after it to match.
void load_part(Word* operand, std::uint32_t type, std::int32_t offset) {
  MAKE_ROOM_ON_X87_STACK();
  AT_OPERAND(operand, SINGLE_PRECISION(type) ? op::FLD : op::DFLD, offset);
  EMIT_OPERAND_ONLY();
  PUSH_80287_STACK();
}

}  // namespace

// ---- Arithmetic intrinsics ----------------------------------------------------------------

void HANDLE_ABS() {
  if (!evaluate_all_backward()) return;
  Word* operand = CURRENT_OPERAND(1);
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  if (IS_FLOATING_TYPE(type)) {
    x87_value(operand);
    EMIT_OP(op::FABS);
  } else {
    const std::int32_t reg = own_register(operand);
    const std::int32_t size = TYPE_BYTE_SIZE(type);
    EMIT_REGISTER_IMMEDIATE(op::BY_SIZE(size, op::CMPB, op::CMPH, op::CMP), reg, 0);
    // The distance counts from the start of the jump itself: 2 bytes of jump and 2 of NEG make 4,
    // and the 2-byte form has an operand-size prefix, which makes 5. The most negative value has
    // no positive counterpart, so NEG leaves a byte of -128 as it is.
    JUMP_AHEAD(op::JGE, size == 2 ? 5 : 4);  // over the NEG
    EMIT_OP_REG(op::BY_SIZE(size, op::NEGB, op::NEGH, op::NEG), reg);
    CODEGEN.RESULT_REGISTER = reg;
  }
  COMPLETE_RECORD_VALUE();
}

void HANDLE_X87_FUNCTION() {
  if (!evaluate_all_backward()) return;
  x87_value(CURRENT_OPERAND(1));
  const std::int32_t kind = RECORD_KIND(gen().CURRENT_RECORD);
  // A record kind that is neither SQRT nor SIN gets FCOS, so a new function routed here needs its
  // own case. All three instructions replace ST0 in place, which is why the value was detached
  // from its temporary.
  EMIT_OP(kind == SQRT_RECORD ? op::FSQRT : kind == SIN_RECORD ? op::FSIN : op::FCOS);
  COMPLETE_RECORD_VALUE();
}

void HANDLE_DINT() {
  if (!evaluate_all_backward()) return;
  x87_value(CURRENT_OPERAND(1));
  EMIT.LISTING_COMMENT = "Set truncate toward zero mode|";
  // FRNDINT follows the current rounding mode, so truncation has to be set before it: 2.7 gives 2
  // and -2.7 gives -2. Nearest mode must be restored afterwards, or later arithmetic in the
  // program would truncate as well.
  EMIT_SET_ROUNDING(TRUNCATE_CONTROL_WORD);
  EMIT_OP(op::FRNDINT);
  EMIT.LISTING_COMMENT = "Reset rounding control word|";
  EMIT_SET_ROUNDING(NEAREST_CONTROL_WORD);
  CODEGEN.RESULT_REGISTER = ST0;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_CONJG() {
  if (!evaluate_all_backward()) return;
  Word* z = CURRENT_OPERAND(1);
  const std::uint32_t type = RECORD_TYPE(gen().CURRENT_RECORD);
  // The imaginary part is pushed first so that the real part lies in ST0 and is stored first. Both
  // parts are on the stack before anything is written, so the result may even share storage with
  // the argument.
  load_part(z, type, PART_SIZE(type));
  load_part(z, type, 0);
  CHOOSE_RESULT_OPERAND(type, 0);
  Word* result = gen().RESULT_OPERAND;
  const bool single = SINGLE_PRECISION(type);
  AT_OPERAND(result, single ? op::FSTP : op::DFSTP);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_OPERAND_ONLY();
  POP_80287_STACK();
  // The store of the real part has popped it, so FCHS now works on the imaginary part: (3, 4)
  // becomes (3, -4).
  EMIT_OP(op::FCHS);
  AT_OPERAND(result, single ? op::FSTP : op::DFSTP, PART_SIZE(type));
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_OPERAND_ONLY();
  POP_80287_STACK();
  EMIT_OP(op::WAIT);
  COMPLETE_IN_RESULT_OPERAND();
}

// ---- Checks --------------------------------------------------------------------------------

void HANDLE_VALUE_CHECK() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  Word* value = CURRENT_OPERAND(1);
  Word* bound = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({2, 1})) return;
  if (is_constant(value) && is_constant(bound)) {
    DRIVER.CURRENT_SYMBOL = SYMBOL_OF(value);
    return;
  }
  static constexpr std::array<std::int32_t, 7> SIGNED = {0, op::JL, op::JLE, op::JE, op::JGE, op::JG, op::JNE};
  // Relation codes 12 to 17 become the indexes 1 to 6, and codes outside that range are clamped to
  // the nearest end. Code 13 gives 2, which is JLE for integers. Index 0 of the table is never
  // reached.
  const auto r = static_cast<std::size_t>(std::clamp<Word>(OPERATOR_WORD(record, 2) - 11, 1, 6));
  const std::uint32_t type = OPERAND_TYPE(value[0]);
  std::int32_t jump = 0;
  if (IS_FLOATING_TYPE(type)) {
    // A NaN satisfies no bound: the check fails.
    x87_value(value);
    // FCOM compares without popping, so the value stays in ST0 and can serve as the record's
    // result.
    AT_OPERAND(bound, SINGLE_PRECISION(type) ? op::FCOM : op::DFCOM);
    EMIT_OPERAND_ONLY();
    jump = X87_FLAGS_FOR_RELATION(static_cast<std::int32_t>(r)).jump_if_true;
  } else {
    const std::int32_t reg = own_register(value);
    AT_OPERAND(bound, op::BY_SIZE(TYPE_BYTE_SIZE(type), op::CMPB, op::CMPH, op::CMP));
    // The register is both the left side of the compare and the later result. CMP changes only the
    // flags, so it still holds the value, and it is named again after the emission.
    CODEGEN.RESULT_REGISTER = reg;
    EMIT_REG_FROM_OPERAND();
    CODEGEN.RESULT_REGISTER = reg;
    jump = SIGNED[r];
  }
  const auto result = CODEGEN.RESULT_REGISTER;
  // The jump is taken when the relation holds and passes over the failure call. The result
  // register is saved around this step so that the checked value, not something used by the call,
  // completes the record.
  EMIT_CHECK_FAILURE_CALL(jump, static_cast<std::int32_t>(OPERATOR_WORD(record, 1)));
  CODEGEN.RESULT_REGISTER = result;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_UNDEFINED_CHECK() {
  GeneratorState& g = gen();
  Word* operand = CURRENT_OPERAND(1);
  if (!EVALUATE_FOR_VALUES({1})) return;
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  if (IS_INTEGER_TYPE(type) || IS_LOGICAL_TYPE(type)) {
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    FETCH_VALUE();
    const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    const std::int32_t size = TYPE_BYTE_SIZE(type);
    // The compare is on bits, so an ordinary integer that happens to equal the pattern also fails:
    // -128 in a byte, or -2139062144 in four bytes.
    EMIT_REGISTER_IMMEDIATE(op::BY_SIZE(size, op::CMPB, op::CMPH, op::CMP), reg,
                   size == 1 ? 0x80 : size == 2 ? 0x8080 : UNDEFINED_WORD);
    EMIT_CHECK_FAILURE_CALL(op::JNE, UNDEFINED_VALUE_FAILURE);
    CODEGEN.RESULT_REGISTER = reg;
    // A logical value wanted as a condition ends in a branch to the record's label, and no value
    // is completed for it.
    if (IS_LOGICAL_TYPE(type) && g.RECORD_JUMP_LABEL) {
      JUMP_ON_REGISTER_VALUE(type);
      return;
    }
    COMPLETE_RECORD_VALUE();
    return;
  }
  if (type == R4TYPE || type == R8TYPE) {
    MAKE_ROOM_ON_X87_STACK();
    const std::int32_t reg = ALLOCATE_REGISTER();
    // The real value is checked as integer words in memory and loaded onto the x87 stack only
    // after it has passed. The address is kept in one register, which serves the compares and the
    // final load.
    AT_OPERAND(operand, op::LEA);
    CODEGEN.RESULT_REGISTER = reg;
    EMIT_REG_FROM_OPERAND();
    auto compare_word = [&](std::int32_t displacement) {
      EMIT.OPERANDS.BASE = reg;
      EMIT.OPERANDS.DISPLACEMENT = displacement;
      EMIT.OPERANDS.IMMEDIATE = UNDEFINED_WORD;
      EMIT_OP_MEM_REG(op::CMP, EMIT.REGISTER_INDIRECT_ENTRY, IMMEDIATE_OPERAND);
    };
    if (type == R8TYPE) {
      // Undefined only when both halves hold the pattern.
      compare_word(4);
      // The distance again includes the jump: 2 bytes for this JNE, 6 for the compare without a
      // displacement, 2 for the next JNE and 5 for the CALL make 15. A change to the code emitted
      // between here and the load changes this number.
      JUMP_AHEAD(op::JNE, 15);  // over the next compare, its JNE and the CALL
    }
    compare_word(0);
    EMIT_CHECK_FAILURE_CALL(op::JNE, UNDEFINED_VALUE_FAILURE);
    EMIT.OPERANDS.BASE = reg;
    EMIT_OP_MEM(type == R4TYPE ? op::FLD : op::DFLD, EMIT.REGISTER_INDIRECT_ENTRY);
    PUSH_80287_STACK();
    CODEGEN.RESULT_REGISTER = ST0;
    COMPLETE_RECORD_VALUE();
    return;
  }
  // Complex and CHARACTER values: the run time checks them.
  LOAD_ADDRESS_INTO(EAX, operand);
  // EAX carries the argument's address into the call. It is unlocked first so that the freeing of
  // all registers before the CALL covers it too.
  UNLOCK_REGISTER(EAX);
  FREE_ALL_REGISTERS();
  EMIT_CALL(RUNTIME_ROUTINE("UNDEF@", EXTERNAL_FUNCTION_USAGE));
  // The check code is a byte in the code stream directly behind the CALL, so nothing may be
  // emitted between the two.
  EMIT_DB(type == C8TYPE ? COMPLEX8_CHECK_CODE : type == C16TYPE ? COMPLEX16_CHECK_CODE : CHARACTER_CHECK_CODE);
  if (IS_COMPLEX_TYPE(type)) {
    // The routine leaves both parts of a complex value on the x87 stack, and these two pushes tell
    // the model so. The real part is on top, hence the first offset of 0 in the store.
    PUSH_80287_STACK();
    PUSH_80287_STACK();
    CHOOSE_RESULT_OPERAND(type, 0);
    store_parts(g.RESULT_OPERAND, type, 0);
    COMPLETE_IN_RESULT_OPERAND();
    return;
  }
  // A CHARACTER value has no register form, so the operand's own symbol stands as the result.
  DRIVER.CURRENT_SYMBOL = SYMBOL_OF(operand);
}

// ---- Complex, MAX/MIN, shift, LOC, MOD ----------------------------------------------------

void HANDLE_MOD() {
  GeneratorState& g = gen();
  Word* first = CURRENT_OPERAND(1);
  Word* second = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({2, 1})) return;
  const std::uint32_t type = RECORD_TYPE(g.CURRENT_RECORD);
  if (IS_FLOATING_TYPE(type)) {
    // FPREM divides ST0 by ST1, so the second operand is fetched first and the first operand ends
    // on top of it.
    CODEGEN.TREE_OPERAND_CURSOR = second;
    FETCH_VALUE();
    DETACH_X87_TOP();
    FLUSH_80287_STACK();
    g.X87_COPY = 1;
    CODEGEN.TREE_OPERAND_CURSOR = first;
    FETCH_VALUE();
    g.X87_COPY = 0;
    DETACH_X87_TOP();
    // FSTSW AX overwrites AX inside the loop, so whatever EAX holds must be released before the
    // loop begins.
    FREE_REGISTER(EAX);
    // The reduction repeats while C2 says it is partial; the loop jumps
    // back by its own length, so that no label resets the register model.
    // The loop's jump back is measured in code bytes: the queue is encoded
    // at both ends of it.
    if (EMIT.PEEPHOLE_QUEUE_ON) PEEPHOLE_OPTIMISER(0, 1);
    const std::int32_t again = EMIT.CODE_BUFFER.LOCATION;
    EMIT_OP(op::FPREM);
    EMIT_OP(op::WAIT);
    EMIT_OP(op::FSTSWAX);
    // C2 is bit 10 of the status word, which is bit 2 of AH, hence the mask 4.
    EMIT_REGISTER_IMMEDIATE(op::TESTB, AH, 4);
    if (EMIT.PEEPHOLE_QUEUE_ON) PEEPHOLE_OPTIMISER(0, 1);
    // The distance is negative and is measured from the start of this jump. With 2 bytes for
    // FPREM, 1 for WAIT, 2 for FSTSW AX and 3 for TEST it is -8.
    JUMP_AHEAD(op::JNZ, again - EMIT.CODE_BUFFER.LOCATION);
    // The divisor below the remainder is given up without a pop, so the remainder stays in ST0.
    // The two model entries for ST1 are cleared to match.
    EMIT_X87_ST_ST(op::FFREE, 1, 0);
    CODEGEN.REGISTER_MODEL.GRINF[FIRST_X87_SLOT + 1] = nullptr;
    CODEGEN.REGISTER_MODEL.GRINF1[FIRST_X87_SLOT + 1] = nullptr;
    CODEGEN.RESULT_REGISTER = ST0;
    COMPLETE_RECORD_VALUE();
    return;
  }
  const std::int32_t size = TYPE_BYTE_SIZE(OPERAND_TYPE(first[0]));
  // IDIV takes its dividend from fixed registers, so the first operand is steered into EAX. EAX
  // and, except for bytes, EDX are then locked, so that addressing the divisor cannot claim them.
  g.WANTED_REGISTER = EAX;
  CODEGEN.TREE_OPERAND_CURSOR = first;
  FETCH_VALUE();
  FREE_AND_LOCK_REGISTER(EAX);
  if (size != 1) FREE_AND_LOCK_REGISTER(EDX);
  // The dividend is sign-extended into the upper half that IDIV reads. The remainder takes the
  // sign of the dividend: MOD(-7, 3) is -1.
  EMIT_OP(op::BY_SIZE(size, op::CBW, op::CWD, op::CDQ));
  AT_OPERAND(second, op::BY_SIZE(size, op::IDIVB, op::IDIVH, op::IDIV));
  EMIT_OPERAND_ONLY();
  UNLOCK_REGISTER(EAX);
  if (size == 1) {
    EMIT.OPERANDS.BASE = AX;
    // Byte division leaves the quotient in AL and the remainder in AH, so the shift brings the
    // remainder down. For -7 and 3, AX goes from 0xFFFE to 0x00FF, and AL holds -1.
    EMIT_SHIFT(op::SHRH, nullptr, 8);
    CODEGEN.RESULT_REGISTER = AL;
  } else {
    UNLOCK_REGISTER(EDX);
    // The wider forms leave the remainder in EDX, which is named here by the size of the operand;
    // the quotient in EAX is dropped.
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(EDX, OPERAND_TYPE(first[0]));
  }
  COMPLETE_RECORD_VALUE();
}

void HANDLE_CMPLX() {
  GeneratorState& g = gen();
  const std::int32_t n = CURRENT_OPERAND_COUNT();
  for (std::int32_t i = 1; i <= n; ++i) {
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_RECORD_OPERAND(i)) return;
  }
  const std::uint32_t type = RECORD_TYPE(g.CURRENT_RECORD);
  const std::uint32_t part = SINGLE_PRECISION(type) ? R4TYPE : R8TYPE;
  CHOOSE_RESULT_OPERAND(type, 0);
  Word* result = g.RESULT_OPERAND;
  for (std::int32_t i = 1; i <= 2; ++i) {
    // With one argument the imaginary part is zero, so CMPLX(5) becomes (5, 0).
    if (i > n) {
      MAKE_ROOM_ON_X87_STACK();
      EMIT_OP(op::FLDZ);
      PUSH_80287_STACK();
      break;
    }
    Word* operand = CURRENT_OPERAND(i);
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    // Each argument is converted to the type of a part before it is stacked, so integers and reals
    // of the other precision are accepted.
    CONVERT_VALUE_TYPE(OPERAND_TYPE(operand[0]), part);
    DETACH_X87_TOP();
  }
  // The real part was pushed first and lies below, so ST0 holds the imaginary part and goes to the
  // second offset.
  store_parts(result, type, PART_SIZE(type));
  COMPLETE_IN_RESULT_OPERAND();
}

void HANDLE_AIMAG() {
  if (!evaluate_all_backward()) return;
  Word* z = CURRENT_OPERAND(1);
  const std::uint32_t type = OPERAND_TYPE(z[0]);
  // Only the second part is loaded; the real part is never read.
  load_part(z, type, PART_SIZE(type));
  CODEGEN.RESULT_REGISTER = ST0;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_COMPLEX_ARITH() {
  GeneratorState& g = gen();
  Word* a = CURRENT_OPERAND(1);
  Word* b = CURRENT_OPERAND(2);
  if (!EVALUATE_FOR_VALUES({1, 2})) return;
  const std::uint32_t type = RECORD_TYPE(g.CURRENT_RECORD);
  const bool negated = OPERATOR_WORD(g.CURRENT_RECORD, 1) == MINUS_OP;
  const Word b_code = OPERATOR_WORD(g.CURRENT_RECORD, 2);
  CHOOSE_RESULT_OPERAND(type, 0);
  Word* result = g.RESULT_OPERAND;
  load_part(a, type, PART_SIZE(type));
  if (negated) EMIT_OP(op::FCHS);
  // Multiplying or dividing by b scales both parts, while addition and subtraction touch only the
  // real one: (3, 4) times 2 is (6, 8), but (3, 4) plus 2 is (5, 4). The imaginary part is
  // therefore combined only in the first case.
  if (b_code == MULTIPLY_OP || b_code == DIVIDE_OP) {
    CODEGEN.TREE_OPERAND_CURSOR = b;
    X87_COMBINE_WITH_OPERAND(OPERAND_TYPE(b[0]), 1);
  }
  // Loaded second, the real part ends in ST0, as the store at first offset 0 expects. The sign is
  // applied to each part before b is combined, so -a + b negates a alone.
  load_part(a, type, 0);
  if (negated) EMIT_OP(op::FCHS);
  CODEGEN.TREE_OPERAND_CURSOR = b;
  X87_COMBINE_WITH_OPERAND(OPERAND_TYPE(b[0]), 0);
  store_parts(result, type, 0);
  COMPLETE_IN_RESULT_OPERAND();
}

void HANDLE_MAX_MIN() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::int32_t n = CURRENT_OPERAND_COUNT();
  if (!evaluate_all_backward()) return;
  const bool maximum = OPERATOR_WORD(record, 2) == MAXIMUM_CODE;
  const std::uint32_t type = OPERAND_TYPE(CURRENT_OPERAND(1)[0]);
  if (IS_FLOATING_TYPE(type)) {
    // The first argument is the result so far, and each later one is stacked above it, compared,
    // and one of the two dropped.
    CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(1);
    FETCH_VALUE();
    FREE_X87_TOP_FOR_RESULT();
    for (std::int32_t i = 2; i <= n; ++i) {
      g.X87_COPY = 1;
      CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(i);
      FETCH_VALUE();
      g.X87_COPY = 0;
      DETACH_X87_TOP();
      FLUSH_80287_STACK_FROM(ST0 + 2);
      // The argument in ST0 replaces the result so far in ST1 when it is
      // the greater (the less) or equal; a NaN argument never does, and a
      // NaN result so far is never replaced.
      EMIT_X87_ST_ST(op::FCOM, 0, 1);
      const X87Relation& kept = X87_FLAGS_FOR_RELATION(maximum ? RELATION_GE : RELATION_LE);
      // Without the jump, FXCH brings the older value back to ST0, and FFREE then drops the loser
      // in ST1 either way. For MAX(7, 3), ST0 is 3 and ST1 is 7, so the exchange is made. Jump and
      // FXCH take 2 bytes each, hence 4.
      JUMP_AHEAD(kept.jump_if_true, 4);  // over the FXCH
      EMIT_X87_ST_ST(op::FXCH, 0, 1);
      EMIT_X87_ST_ST(op::FFREE, 1, 0);
      CODEGEN.REGISTER_MODEL.GRINF[FIRST_X87_SLOT + 1] = nullptr;
      CODEGEN.REGISTER_MODEL.GRINF1[FIRST_X87_SLOT + 1] = nullptr;
    }
    CODEGEN.RESULT_REGISTER = ST0;
    COMPLETE_RECORD_VALUE();
    return;
  }
  const std::int32_t reg = own_register(CURRENT_OPERAND(1));
  const std::int32_t compare = op::BY_SIZE(TYPE_BYTE_SIZE(type), op::CMPB, op::CMPH, op::CMP);
  for (std::int32_t i = 2; i <= n; ++i) {
    SYMBOL_ENTRY* keep = NEW_LOCAL_LABEL();
    AT_OPERAND(CURRENT_OPERAND(i), compare);
    CODEGEN.RESULT_REGISTER = reg;
    EMIT_REG_FROM_OPERAND();
    // The fetch below runs on only one of the two paths. Live temporaries are stored before the
    // jump, so that they are in memory whichever path is taken.
    SAVE_LIVE_TEMPORARIES();
    EMIT_JUMP_TO_LABEL(maximum ? op::JGE : op::JLE, keep);
    // The new argument must land in the register that already holds the result so far, since both
    // paths meet at the label with one register. For MIN(4, 2) the JLE is not taken and 2 replaces
    // 4.
    g.WANTED_REGISTER = REGISTER_32(reg);
    CODEGEN.TREE_OPERAND_CURSOR = CURRENT_OPERAND(i);
    FETCH_VALUE();
    PLACE_LOCAL_LABEL(keep);
  }
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

void HANDLE_LOC() {
  const std::int32_t offset = CURRENT_OPERAND_COUNT() >= 2 ? CONSTANT_OPERAND_VALUE(CURRENT_OPERAND(2)) : 0;
  if (!EVALUATE_FOR_VALUES({1})) return;
  Word* operand = CURRENT_OPERAND(1);
  SYMBOL_ENTRY* entry = SYMBOL_OF(operand);
  // A dummy argument is reached through a pointer, so that pointer already is the wanted address
  // and no LEA is needed. With an offset other than 0 the address has to be computed by the other
  // branch.
  if (kind_of(entry) == NAME_KIND && SYMBOL_USAGE(*entry) == DUMMY_ARGUMENT_USAGE && offset == 0) {
    CODEGEN.RESULT_REGISTER = LOAD_NAMED_POINTER(*entry, ADDRESS_KIND);
  } else {
    ALLOCATE_RESULT_REGISTER(I4TYPE);
    const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    AT_OPERAND(operand, op::LEA, offset);
    EMIT_REG_FROM_OPERAND();
    CODEGEN.RESULT_REGISTER = reg;
  }
  COMPLETE_RECORD_VALUE();
}

void HANDLE_SHIFT() {
  GeneratorState& g = gen();
  Word* value = CURRENT_OPERAND(1);
  Word* count = CURRENT_OPERAND(2);
  // A constant count is read before evaluation turns it into a literal.
  const bool constant_count = is_constant(count);
  const std::int32_t k = constant_count ? CONSTANT_OPERAND_VALUE(count) : 0;
  if (!EVALUATE_FOR_VALUES({1, 2})) return;
  static constexpr std::array<std::array<std::int32_t, 3>, 4> SHIFTS = {{
      {op::SHRB, op::SHRH, op::SHR},
      {op::SHLB, op::SHLH, op::SHL},
      {op::RORB, op::RORH, op::ROR},
      {op::ROLB, op::ROLH, op::ROL},
  }};
  const std::int32_t size = TYPE_BYTE_SIZE(OPERAND_TYPE(value[0]));
  // Operator codes 31 to 34 pick right shift, left shift, right rotation and left rotation, and
  // other codes are clamped to the nearest row. Code 33 on a 2-byte value gives RORH. SHR is a
  // logical shift, so zeros enter from the left even for a negative value.
  const auto row = static_cast<std::size_t>(std::clamp<Word>(OPERATOR_WORD(g.CURRENT_RECORD, 2) - 31, 0, 3));
  const std::int32_t shift = SHIFTS[row][size == 1 ? 0 : size == 2 ? 1 : 2];
  std::int32_t reg = 0;
  if (constant_count) {
    CODEGEN.TREE_OPERAND_CURSOR = value;
    FETCH_VALUE();
    reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    // The register becomes the record's value, also for a count of 0: a
    // value temporary that later uses still need is stored first.
    FREE_REGISTER(reg);
    if (k != 0) {
      EMIT.OPERANDS.BASE = reg;
      EMIT_SHIFT(shift, nullptr, k);
    }
  } else {
    // The processor takes a variable count only from CL. The count is loaded first and ECX is
    // locked, so that fetching the value cannot displace it; the lock ends once the value has its
    // register.
    g.WANTED_REGISTER = ECX;
    CODEGEN.TREE_OPERAND_CURSOR = count;
    FETCH_VALUE();
    LOCK_REGISTER(ECX);
    CODEGEN.TREE_OPERAND_CURSOR = value;
    FETCH_VALUE();
    UNLOCK_REGISTER(ECX);
    reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    FREE_REGISTER(reg);
    EMIT.OPERANDS.BASE = reg;
    EMIT_SHIFT(shift, nullptr, SHIFT_BY_CL);
  }
  CODEGEN.RESULT_REGISTER = reg;
  COMPLETE_RECORD_VALUE();
}

}  // namespace korvo
