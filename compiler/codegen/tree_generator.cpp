/*
 * Turns one expression tree into machine code. GENERATE_TREE_CODE resets the state, runs the
 * prepasses and evaluates the root. EVALUATE_OPERAND gives an operand a symbol for its value, and
 * for a record goes through evaluate_record to the handler of its kind, which may evaluate
 * operands in turn. The symbol travels in CURRENT_SYMBOL and in the operand's second word;
 * FETCH_VALUE then brings it into RESULT_REGISTER, so evaluation has to come first. STOPPED
 * abandons the tree and ENDED completes it early. finish_tree_code leaves in the register model
 * only what the next statement can use.
 */
#include "compiler/codegen/tree_generator.h"

#include <array>

#include "compiler/codegen/assignment_arithmetic.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/conversions.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/neighbours.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

constexpr std::int32_t STACK_OVERFLOW = 10;     // "*FCompiler stack overflow - routine is too complex"
constexpr std::int32_t UNHANDLED_RECORD = 500;  // plus the kind: outside the catalogue
constexpr std::int32_t POINTER_ERROR = 401;     // "*FCompiler pointer error"
constexpr std::int32_t FRAME_WORDS = 6;         // pool words that one nested record costs
// Records nest no deeper than this, so that the machine stack (1 MB for a
// Win32 program) holds the recursion as the pool holds the frame words.
constexpr std::int32_t MAX_RECORD_DEPTH = 1000;

GeneratorState& gen() { return CODEGEN.GEN; }

void multiple_record();

// The handler of each record kind; kinds without one are reported as
// 500 + kind.
constexpr std::array<RecordHandler, LAST_TREE_KIND + 1> RECORD_HANDLERS = [] {
  // The table starts out all null, and null is how dispatch knows a kind without a handler.
  std::array<RecordHandler, LAST_TREE_KIND + 1> table{};
  table[EQUALS_RECORD] = HANDLE_EQUALS_RECORD;
  table[MULTIPLICATION_RECORD] = HANDLE_ARITHMETIC_RECORD;
  table[PLUS_MINUS_RECORD] = HANDLE_ARITHMETIC_RECORD;
  table[DIVISION_RECORD] = HANDLE_ARITHMETIC_RECORD;
  table[TYPE_CONVERSION_RECORD] = HANDLE_TYPE_CONVERSION;
  table[MULTIPLE_RECORD] = multiple_record;
  // The relation kinds form one unbroken run, so a new kind numbered between LT_RECORD and
  // NE_RECORD would get this handler too.
  for (std::int32_t kind = LT_RECORD; kind <= NE_RECORD; ++kind)
    table[static_cast<std::size_t>(kind)] = HANDLE_RELATIONAL_RECORD;
  table[AND_RECORD] = HANDLE_AND_OR_RECORD;
  table[OR_RECORD] = HANDLE_AND_OR_RECORD;
  table[NOT_RECORD] = HANDLE_NOT_RECORD;
  table[NEQV_RECORD] = HANDLE_NEQV_RECORD;
  table[TEST_UNDER_MASK_RECORD] = HANDLE_TEST_UNDER_MASK;
  table[CALL_RECORD] = HANDLE_CALL_RECORD;
  table[ARRAY_ELEMENT_RECORD] = HANDLE_ELEMENT_RECORD;
  table[SUBSTRING_RECORD] = HANDLE_ELEMENT_RECORD;
  table[OFFSET_RECORD] = HANDLE_OFFSET_RECORD;
  table[SPECIAL_MULTIPLY_RECORD] = HANDLE_SPECIAL_MULTIPLY;
  table[CORE_RECORD] = HANDLE_CORE_RECORD;
  table[CONCATENATION_RECORD] = HANDLE_CONCATENATION;
  table[ICHAR_RECORD] = HANDLE_ICHAR;
  table[CHAR_RECORD] = HANDLE_CHAR;
  table[TRUNC_RECORD] = HANDLE_TRUNC;
  table[CHARACTER_INDEX_RECORD] = HANDLE_CHARACTER_INDEX;
  table[LENG_RECORD] = HANDLE_LENG;
  table[ABS_RECORD] = HANDLE_ABS;
  table[SQRT_RECORD] = HANDLE_X87_FUNCTION;
  table[SIN_RECORD] = HANDLE_X87_FUNCTION;
  table[COS_RECORD] = HANDLE_X87_FUNCTION;
  table[DINT_RECORD] = HANDLE_DINT;
  table[CONJG_RECORD] = HANDLE_CONJG;
  table[CHECK_RECORD] = HANDLE_VALUE_CHECK;
  table[UNDEFINED_CHECK_RECORD] = HANDLE_UNDEFINED_CHECK;
  table[MOD_RECORD] = HANDLE_MOD;
  table[CMPLX_RECORD] = HANDLE_CMPLX;
  table[AIMAG_RECORD] = HANDLE_AIMAG;
  table[COMPLEX_ARITH_RECORD] = HANDLE_COMPLEX_ARITH;
  table[MAX_RECORD] = HANDLE_MAX_MIN;
  table[MIN_RECORD] = HANDLE_MAX_MIN;
  table[LOC_RECORD] = HANDLE_LOC;
  table[SHIFT_RECORD] = HANDLE_SHIFT;
  table[FILL_RECORD] = HANDLE_FILL;
  table[MOVE_RECORD] = HANDLE_MOVE_MATCH;
  table[MATCH_RECORD] = HANDLE_MOVE_MATCH;
  table[PUSH_RECORD] = HANDLE_PUSH_POP;
  table[POP_RECORD] = HANDLE_PUSH_POP;
  table[CLEAR_BIT_RECORD] = HANDLE_BIT_RECORD;
  table[SET_BIT_RECORD] = HANDLE_BIT_RECORD;
  table[TEST_BIT_RECORD] = HANDLE_BIT_RECORD;
  table[PORT_INPUT_RECORD] = HANDLE_PORT_INPUT;
  table[PORT_OUTPUT_RECORD] = HANDLE_PORT_OUTPUT;
  table[CHAIN_RECORD] = HANDLE_CHAIN;
  table[FORMAT_ADDRESS_RECORD] = HANDLE_FORMAT_ADDRESS;
  table[SBI_RECORD] = HANDLE_LOOP_VALUE;
  table[REGISTER_UPDATE_RECORD] = HANDLE_REGISTER_UPDATE;
  table[ABS_COMPARE_RECORD] = HANDLE_ABS_COMPARE;
  table[REAL_NEGATION_RECORD] = HANDLE_REAL_NEGATION;
  return table;
}();

void dispatch() {
  std::int32_t kind = gen().CURRENT_KIND;
  // The range is tested before the table is indexed; a kind outside it is treated like one without
  // a handler.
  RecordHandler handler =
      kind >= 0 && kind <= LAST_TREE_KIND ? RECORD_HANDLERS[static_cast<std::size_t>(kind)] : nullptr;
  if (!handler) {
    REPORT_ERROR(UNHANDLED_RECORD + kind);
    STOP_STATEMENT_CODE();
    return;
  }
  handler();
}

// TESTB value,1 (OR r,r for a value in a register), then the jump of a
// LOGICAL value to OPERAND_JUMP_LABEL.
void jump_on_value(Word* operand) {
  // The emitting routines find their operand through the cursor, so it is pointed at this one and
  // put back afterwards.
  Word* cursor = CODEGEN.TREE_OPERAND_CURSOR;
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  CODEGEN.CURRENT_OPCODE = op::TESTB;
  CODEGEN.OPERAND_IMMEDIATE = 1;
  EMIT_OPERAND_WITH_IMMEDIATE();
  CODEGEN.TREE_OPERAND_CURSOR = cursor;
  // The flush comes before the jump so that both paths start with an empty x87 stack. It may stand
  // after the test because its stores, exchanges and frees leave the processor flags alone.
  FLUSH_80287_STACK();
  // The test looks at bit 0, so with JUMP_SENSE 1 the jump is taken for a false value and with 0
  // for a true one.
  EMIT_JUMP_TO_LABEL(CODEGEN.CODEGEN_REQUEST.JUMP_SENSE ? op::JE : op::JNE, gen().OPERAND_JUMP_LABEL);
}

void evaluate_constant(Word* operand, std::uint32_t type) {
  GeneratorState& g = gen();
  const std::int32_t index = POOL_INDEX_OF(operand);
  if (g.OPERAND_JUMP_LABEL) {
    // The outcome is known now, so there is either a plain jump or no code. With sense 1, a true
    // constant gives 1 xor 1 = 0 and falls through, while a false one gives 0 xor 1 = 1 and jumps.
    if (((POOL_BITS(index) & 1) ^ static_cast<std::uint32_t>(CODEGEN.CODEGEN_REQUEST.JUMP_SENSE & 1)) != 0) {
      FLUSH_80287_STACK();
      EMIT_JUMP_TO_LABEL(op::JMP, g.OPERAND_JUMP_LABEL);
    }
    return;
  }
  if (type == CHTYPE) {
    g.LENGTH_SYMBOL = LENGTH_LITERAL_SYMBOL(CHARACTER_LENGTH_AT(index));
    CODEGEN.LITERAL_POOL_INDEX = index;
    EXPR.CONSTANT_ACCUMULATOR.TYPE = CHTYPE;
    if (g.CSTRING_LITERAL)
      FIND_LITERAL_NUL();
    else
      FIND_LITERAL();
  } else {
    // The accumulator is cleared first because only the bytes of the type are loaded, and a short
    // constant would otherwise keep bytes of an earlier, longer one.
    EXPR.CONSTANT_ACCUMULATOR.WORDS.fill(0);
    LOAD_POOL_BYTES(index, LEFT_HALF(), TYPE_SIZE[type]);
    EXPR.CONSTANT_ACCUMULATOR.TYPE = type;
    FIND_LITERAL();
  }
  operand[1] = WORD_OF(DRIVER.CURRENT_SYMBOL);
}

// A value that the DO-loop optimiser keeps in a register, copied into a
// register of its own for this use.
void evaluate_loop_register(Word* operand, std::uint32_t type) {
  // The operand's second word is the negated register number.
  const auto held = static_cast<std::int32_t>(-operand[1]);
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(type);
  temporary->H5 = 1;
  // The lock keeps the allocator from choosing the loop's own register as the copy or spilling it
  // to make room.
  LOCK_REGISTER(held);
  ALLOCATE_RESULT_REGISTER(type);
  UNLOCK_REGISTER(held);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  if (IS_FLOATING_TYPE(type)) {
    EMIT_X87_ST_ST(op::FLD, 0, held - ST0);
    PUSH_80287_STACK();
  } else {
    std::int32_t move = op::BY_SIZE(TYPE_SIZE[type], op::MOVB, op::MOVH, op::MOV);
    EMIT_OP_REG_REG(move, reg, REGISTER_IN_TYPE(held, type));
  }
  // The address stays unassigned, with the register number in its low 16 bits. Together with the
  // use count of 1 this makes the temporary live and unstored, so freeing the register saves it.
  temporary->ADDRESS = UNASSIGNED_ADDRESS | static_cast<std::uint32_t>(reg & 0xFFFF);
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(SLOT_OF_REGISTER(reg))] = temporary;
  DRIVER.CURRENT_SYMBOL = temporary;
}

// The length symbol that an evaluated CHARACTER record left behind.
void shared_record_length(Word* record, Word descriptor) {
  if (RECORD_TYPE(record) != CHTYPE) return;
  std::int32_t kind = RECORD_KIND(record);
  // Calls and CHAR records reached through these operand kinds keep the length symbol in operator
  // word 1. Other records have it as their fourth operand; with fewer operands LENGTH_SYMBOL is
  // left as it was.
  if ((OPERAND_KIND(descriptor) == FUNCTION_OPERAND && kind == CALL_RECORD) ||
      (OPERAND_KIND(descriptor) == DOWN_OPERAND && kind == CHAR_RECORD)) {
    gen().LENGTH_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(OPERATOR_WORD(record, 1));
  } else if (OPERAND_COUNT(record) >= 4) {
    gen().LENGTH_SYMBOL = SYMBOL_OF(OPERAND(record, 4));
  }
}

bool evaluate_record(Word* operand) {
  GeneratorState& g = gen();
  Word* record = RECORD_OF(operand);
  g.CSTRING_LITERAL = 0;
  if (VALUE_LINK(record)) {
    // A shared record evaluated already: its value.
    DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(VALUE_LINK(record));
    shared_record_length(record, operand[0]);
    operand[1] = VALUE_LINK(record);
    if (g.OPERAND_JUMP_LABEL) jump_on_value(operand);
    return true;
  }
  // Each level of nesting is charged to the pool, and the depth limit turns runaway recursion into
  // a reported error before the machine stack is used up.
  RESERVE_CONSTANT_WORDS_CG(FRAME_WORDS);
  if (g.DEPTH >= MAX_RECORD_DEPTH) REPORT_FATAL(STACK_OVERFLOW);
  Word* parent = g.CURRENT_RECORD;
  const std::int32_t parent_kind = g.CURRENT_KIND;
  SYMBOL_ENTRY* parent_jump_label = g.RECORD_JUMP_LABEL;
  // The label passes from the operand to its record and is then cleared, so that the record's own
  // operands are evaluated for values unless the handler asks for a jump.
  g.RECORD_JUMP_LABEL = g.OPERAND_JUMP_LABEL;
  g.OPERAND_JUMP_LABEL = nullptr;
  ++g.DEPTH;
  g.CURRENT_RECORD = record;
  g.CURRENT_KIND = RECORD_KIND(record);
  dispatch();
  --g.DEPTH;
  // The parent's context is not restored here: the whole walk is unwinding, and the next tree
  // starts from a fresh state.
  if (g.STOPPED || g.ENDED) return false;
  // The link lets a later use of the same record take this value instead of compiling it again.
  VALUE_LINK(record) = WORD_OF(DRIVER.CURRENT_SYMBOL);
  g.OPERAND_JUMP_LABEL = g.RECORD_JUMP_LABEL;
  g.RECORD_JUMP_LABEL = parent_jump_label;
  g.CURRENT_RECORD = parent;
  g.CURRENT_KIND = parent_kind;
  // Evaluating nested operands moved the cursor, and callers go on to fetch through it.
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  operand[1] = WORD_OF(DRIVER.CURRENT_SYMBOL);
  g.CSTRING_LITERAL = 0;
  return true;
}

void multiple_record() {
  GeneratorState& g = gen();
  // This flag keeps COMPLETE_STATEMENT_RECORD from ending the tree after the first member, so the
  // end is set here once all of them are done.
  g.IN_MULTIPLE_RECORD = 1;
  // Members are compiled from the last to the first, and those with both words zero are passed
  // over.
  for (std::int32_t i = CURRENT_OPERAND_COUNT(); i >= 1; --i) {
    Word* operand = CURRENT_OPERAND(i);
    if (operand[0] == 0 && operand[1] == 0) continue;
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    if (!EVALUATE_OPERAND()) return;
  }
  FINISH_STATEMENT();
}

// Records used more than once in a statement compiled as jumps are given
// their values first, so that a jump that skips one use leaves none unmade.
void pre_evaluate() {
  GeneratorState& g = gen();
  // These evaluations are for values, so the jump sense is put aside until they are finished.
  const std::int32_t saved_sense = CODEGEN.CODEGEN_REQUEST.JUMP_SENSE;
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = 0;
  for (std::int32_t k = g.PRE_EVALUATION_COUNT; k >= 1 && !g.STOPPED; --k) {
    Word* record = POINTER_OF<Word>(CONSTANT_POOL[g.PRE_EVALUATION_LIST + k]);
    // COMPLETE_RECORD_VALUE copies this count into the temporary's H5. The operand made here is
    // one more reference, so it is counted as well.
    ++USE_COUNT(record);
    CODEGEN.TREE_OPERAND_CURSOR = NEW_OPERAND(DESCRIPTOR(RECORD_TYPE(record), DOWN_OPERAND), nullptr);
    CODEGEN.TREE_OPERAND_CURSOR[1] = WORD_OF(record);
    g.OPERAND_JUMP_LABEL = nullptr;
    EVALUATE_OPERAND();
  }
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = saved_sense;
  // Later code may be reached by several paths with different register contents, so the values
  // have to be in memory before the first jump.
  if (!g.STOPPED) SAVE_LIVE_TEMPORARIES();
}

// The jumps of an arithmetic IF on a REAL or DOUBLE PRECISION value in
// ST0: to the first label when it is less than zero, to the second when
// equal, and to the third otherwise, so that a NaN takes the third.
void real_arithmetic_if() {
  const auto& labels = CODEGEN.CODEGEN_REQUEST.ARITHMETIC_IF_LABELS;
  EMIT_OP(op::FTST);
  // The comparison result is moved to AX before the flush, because the flush removes ST0 and its
  // x87 instructions may disturb the condition bits.
  X87_STATUS_TO_AX();
  FLUSH_80287_STACK();
  auto jump_if = [](std::int32_t relation, SYMBOL_ENTRY* label) {
    EMIT_JUMP_TO_LABEL(TEST_X87_RELATION(relation).jump_if_true, label);
  };
  // Labels that coincide save tests. For 10,10,20 one .LE. jump goes to 10 and the final jump to
  // 20; with three equal labels only the final jump is left.
  if (labels[0] == labels[1]) {
    if (labels[1] != labels[2]) jump_if(RELATION_LE, labels[0]);
  } else if (labels[1] == labels[2]) {
    jump_if(RELATION_LT, labels[0]);
  } else {
    // When the first and third labels are the same, only equality needs a test, as less than zero
    // ends at the final jump anyway.
    if (labels[0] != labels[2]) jump_if(RELATION_LT, labels[0]);
    jump_if(RELATION_EQ, labels[1]);
  }
  EMIT_JUMP_TO_LABEL(op::JMP, labels[2]);
}

// Conditional jumps of an arithmetic IF on the integer value in
// RESULT_REGISTER.
void arithmetic_if(std::uint32_t type) {
  constexpr std::int32_t NONE = 0;
  // Indexed by the Relation numbers, 1 for less than up to 6 for not equal; 0 stands for no jump.
  constexpr std::array<std::int32_t, 7> SIGNED = {0, op::JL, op::JLE, op::JE, op::JGE, op::JG, op::JNE};
  if (IS_FLOATING_TYPE(type)) {
    real_arithmetic_if();
    return;
  }
  auto& labels = CODEGEN.CODEGEN_REQUEST.ARITHMETIC_IF_LABELS;
  std::array<std::int32_t, 3> codes{};  // negative, zero, positive
  // The codes chosen cover negative, zero and positive between them, so control does not fall past
  // the last jump. For 10,20,10 they are 6, 3 and none: the loop below emits JE to 20 and then JNE
  // to 10.
  if (labels[0] == labels[2])
    codes = {6, 3, NONE};
  else if (labels[0] == labels[1])
    codes = {2, NONE, 5};
  else if (labels[1] == labels[2])
    codes = {1, 4, NONE};
  else
    codes = {1, 3, 5};
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  // OR of a register with itself sets the sign and zero flags and leaves the value unchanged. One
  // test serves all the jumps, since jumps do not alter flags.
  EMIT_OP_REG_REG(op::BY_SIZE(TYPE_SIZE[type], op::ORB, op::ORH, op::OR), reg, reg);
  FLUSH_80287_STACK();
  for (std::int32_t k = 2; k >= 0; --k) {
    std::int32_t code = codes[static_cast<std::size_t>(k)];
    if (code == NONE) continue;
    EMIT_JUMP_TO_LABEL(SIGNED[static_cast<std::size_t>(code)], labels[static_cast<std::size_t>(k)]);
  }
}

bool clears_holder(const SYMBOL_ENTRY* holder, const SYMBOL_ENTRY* target, bool shared_assigned) {
  // Temporaries and element entries do not outlast the statement, and old copies of the target are
  // out of date. After an assignment to shared storage, other variables marked as shared may have
  // changed too, so their copies go as well.
  if (!holder) return false;
  std::int32_t kind = holder->KIND & KIND_MASK;
  return holder == target || kind == VALUE_TEMPORARY_KIND || kind == ELEMENT_ENTRY_KIND ||
         (shared_assigned && (holder->H3 & STORAGE_SHARED));
}

// The end of a statement tree: real x87 values are freed, and only copies
// of variables and phantoms stay known to the register model; the register
// that holds the assigned value also holds its target from now on.
void finish_tree_code() {
  GeneratorState& g = gen();
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  SYMBOL_ENTRY* target = g.STATEMENT_TARGET;
  // Worked out before the target may be set to null below: storing into an array element still has
  // to drop copies of shared variables.
  const bool shared_assigned = !OPTIONS.unsafe && target && (target->H3 & STORAGE_SHARED);
  if (target) {
    std::int32_t kind = target->KIND & KIND_MASK;
    if (kind == ELEMENT_ENTRY_KIND || kind == VALUE_TEMPORARY_KIND || SYMBOL_TYPE(*target) == CHTYPE)
      target = nullptr;
  }
  for (std::int32_t s = 15; s >= 0; --s) {
    if (s >= FIRST_X87_SLOT && !IS_PHANTOM(s) && (model.GRINF[s] || model.GRINF1[s])) {
      // FFREE does not move the stack top, so the slot numbers stay right for the rest of the
      // loop.
      model.GRINF[s] = nullptr;
      model.GRINF1[s] = nullptr;
      EMIT_X87_ST_ST(op::FFREE, s - FIRST_X87_SLOT, 0);
    }
    if (clears_holder(model.GRINF[s], target, shared_assigned)) model.GRINF[s] = nullptr;
    if (clears_holder(model.GRINF1[s], target, shared_assigned)) model.GRINF1[s] = nullptr;
    // The second holder moves up so that a slot with one name has it in GRINF, the only place that
    // FREE_REGISTER and the allocator look for a value to spill.
    if (!model.GRINF[s]) {
      model.GRINF[s] = model.GRINF1[s];
      model.GRINF1[s] = nullptr;
    }
    if (!model.GRINF[s]) {
      // A phantom that has lost its names gets a neutral holder, so that its slot does not pass
      // for an empty one.
      if (s < FIRST_X87_SLOT)
        model.GRAUXINF[s] = 0;
      else if (IS_PHANTOM(s))
        model.GRINF[s] = EMIT.REGISTER_INDIRECT_ENTRY;
    }
  }
  const Word result = CODEGEN.RESULT_REGISTER;
  if (target && !g.IN_MULTIPLE_RECORD && result > 0 && !IS_COMPLEX_TYPE(SYMBOL_TYPE(*target))) {
    auto s = static_cast<std::size_t>(SLOT_OF_REGISTER(static_cast<std::int32_t>(result)));
    if (!model.GRINF[s] || model.GRINF[s] == EMIT.REGISTER_INDIRECT_ENTRY)
      model.GRINF[s] = target;
    else
      model.GRINF1[s] = target;
  }
}

}  // namespace

// ---- Operands ----------------------------------------------------------------------

Word* CURRENT_OPERAND(std::int32_t i) { return OPERAND(gen().CURRENT_RECORD, i); }
std::int32_t CURRENT_OPERAND_COUNT() { return OPERAND_COUNT(gen().CURRENT_RECORD); }

bool EVALUATE_OPERAND() {
  GeneratorState& g = gen();
  if (g.STOPPED || g.ENDED) return false;
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  const Word descriptor = operand[0];
  const std::uint32_t type = OPERAND_TYPE(descriptor);
  EXPR.CONSTANT_ACCUMULATOR.TYPE = type;
  // Both words zero means an operand that is absent: it succeeds with a null symbol and no code.
  if (descriptor == 0 && operand[1] == 0) {
    DRIVER.CURRENT_SYMBOL = nullptr;
    return true;
  }
  if (IS_RECORD_OPERAND(descriptor)) return evaluate_record(operand);
  switch (OPERAND_KIND(descriptor)) {
    case LOPPED_OPERAND:
      GET_TEMPORARY(operand[1], type);
      operand[1] = WORD_OF(DRIVER.CURRENT_SYMBOL);
      break;
    case LOPPED1_OPERAND:
      evaluate_loop_register(operand, type);
      operand[1] = WORD_OF(DRIVER.CURRENT_SYMBOL);
      break;
    case CONSTANT_OPERAND:
      evaluate_constant(operand, type);
      break;
    default: {  // a name, an address operand or a label
      SYMBOL_ENTRY* symbol = SYMBOL_OF(operand);
      // Set before the calls below because LENGTH_LITERAL_SYMBOL reads it for a length of (*), and
      // set again after them because emitting a jump may change it.
      DRIVER.CURRENT_SYMBOL = symbol;
      if (OPERAND_KIND(descriptor) == NAME_OPERAND) {
        if (type == CHTYPE) g.LENGTH_SYMBOL = LENGTH_LITERAL_SYMBOL(static_cast<std::int32_t>(symbol->CHLEN));
        if (g.OPERAND_JUMP_LABEL) jump_on_value(operand);
      }
      DRIVER.CURRENT_SYMBOL = symbol;
      break;
    }
  }
  // The request for a NUL-ended literal covers one operand, so it does not carry over to the next.
  g.CSTRING_LITERAL = 0;
  return true;
}

bool EVALUATE_RECORD_OPERAND(std::int32_t i) { return EVALUATE_OPERAND_AT(CURRENT_OPERAND(i)); }

bool EVALUATE_OPERAND_AT(Word* operand) {
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  return EVALUATE_OPERAND();
}

void FETCH_VALUE() {
  GeneratorState& g = gen();
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  if (!value) REPORT_FATAL(POINTER_ERROR);  // an operand that no evaluation gave a value
  // A loop register that the model has forgotten is named again first, so that the search finds it
  // instead of loading from memory.
  RECALL_LOOP_REGISTER(value);
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const bool floating = IS_FLOATING_TYPE(type);
  const std::int32_t size = TYPE_SIZE[type];
  // A wanted register is ignored for real values, which arrive in ST0.
  const std::int32_t wanted = !floating && g.WANTED_REGISTER > 0 ? REGISTER_32(g.WANTED_REGISTER) : 0;
  const bool extend32 = g.EXTEND_TO_32 && !floating && size <= 2;
  const bool extend16 = g.EXTEND_BYTE_TO_16 && !extend32 && size == 1;
  const bool skip_locked = CODEGEN.OPTIMISATION_PASS == 2 && !g.LOCKED_SOURCE_ALLOWED;
  // The requests are copied and reset at once, so that they apply to this fetch and a later one
  // starts from the defaults.
  g.WANTED_REGISTER = -1;
  g.EXTEND_TO_32 = 0;
  g.EXTEND_BYTE_TO_16 = 0;
  g.LOCKED_SOURCE_ALLOWED = 1;

  std::int32_t found = -1;
  for (std::int32_t s = floating ? FIRST_X87_SLOT : 0; s < (floating ? 16 : FIRST_X87_SLOT) && found < 0;
       ++s) {
    if (skip_locked && model.LOCK_COUNT[s] > 0) continue;
    if (model.GRINF[s] == value || model.GRINF1[s] == value) found = s;
  }

  if (found >= 0) {
    // One use is spent. When the count reaches 0 the register may be given away without a store.
    if (IS_VALUE_TEMPORARY(value) && value->H5 > 0) --value->H5;
    if (floating) {
      // The value may have been popped by its last store. Making that store non-popping saves a
      // reload, but dropping phantoms above it can change its register number, so the answer is
      // used from here on.
      std::int32_t reg = REALISE_PHANTOM_REGISTER(REGISTER_OF_SLOT(found, type));
      std::int32_t i = reg - ST0;
      if (i != 0 || g.X87_COPY) {
        const std::int32_t top = FIRST_X87_SLOT;
        // An exchange needs a real value in ST0. With an empty or phantom top, or when the caller
        // will destroy its operand, a copy is pushed instead.
        if (g.X87_COPY || IS_PHANTOM(top) || (!model.GRINF[top] && !model.GRINF1[top])) {
          MAKE_ROOM_ON_X87_STACK();
          EMIT_X87_ST_ST(op::FLD, 0, i);
          PUSH_80287_STACK();
          model.GRINF[top] = value;
        } else {
          EXCHANGE_X87_REGISTERS(0, i);
        }
      }
      CODEGEN.RESULT_REGISTER = ST0;
      return;
    }
    std::int32_t reg = REGISTER_OF_SLOT(found, type);
    if (wanted && wanted != found + 1) {
      // Freeing the wanted register first saves a live temporary that the move would overwrite.
      // The source slot keeps the value's name.
      FREE_REGISTER(wanted);
      if (extend32) {
        EMIT_OP_REG_REG(size == 1 ? op::MOVSXB : op::MOVSX, wanted, reg);
        CODEGEN.RESULT_REGISTER = wanted;
      } else if (extend16) {
        EMIT_OP_REG_REG(op::MOVSXBH, wanted + 8, reg);
        CODEGEN.RESULT_REGISTER = wanted + 8;
      } else {
        std::int32_t move = op::BY_SIZE(size, op::MOVB, op::MOVH, op::MOV);
        EMIT_OP_REG_REG(move, REGISTER_IN_TYPE(wanted, type), reg);
        CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(wanted, type);
      }
      return;
    }
    if (extend32) {
      // The mark of 1 says that the register already holds the 32-bit form, so a second request
      // for the same value emits nothing.
      if (model.GRAUXINF[found] == 0 && size < 4) {
        EMIT_OP_REG_REG(size == 1 ? op::MOVSXB : op::MOVSX, found + 1, reg);
        model.GRAUXINF[found] = 1;
      }
      reg = found + 1;
    } else if (extend16) {
      EMIT_OP_REG_REG(op::MOVSXBH, found + 9, reg);
      reg = found + 9;
    }
    CODEGEN.RESULT_REGISTER = reg;
    return;
  }

  // Not in a register: loaded.
  const std::uint32_t form = extend32 ? I4TYPE : extend16 ? I2TYPE : type;
  if (wanted) {
    FREE_REGISTER(wanted);
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(wanted, form);
  } else {
    ALLOCATE_RESULT_REGISTER(form);
  }
  const bool literal = value && (value->KIND & KIND_MASK) == LITERAL_KIND;
  if (floating) {
    if (IS_COMPLEX_TYPE(type)) FREE_REGISTER(ST0);
    const bool single = type == R4TYPE || type == C8TYPE;
    std::int32_t load = single ? op::FLD : op::DFLD;
    if (literal && (type == R4TYPE || type == R8TYPE)) {
      double number = LITERAL_VALUE_AS_DOUBLE(*value);
      bool zero_bits = true;
      const auto* bytes = POINTER_OF<const std::uint8_t>(value->H4);
      // The bits are tested, not the number: minus zero compares equal to zero, but FLDZ loads
      // plus zero and would lose the sign.
      for (std::int32_t k = 0; k < size; ++k) zero_bits = zero_bits && bytes[k] == 0;
      if (zero_bits)
        load = op::FLDZ;
      else if (number == 1.0)
        load = op::FLD1;
    }
    if (load == op::FLDZ || load == op::FLD1) {
      EMIT_OP(load);
    } else {
      CODEGEN.CURRENT_OPCODE = load;
      EMIT_OPERAND_ONLY();
    }
    PUSH_80287_STACK();
    model.GRINF[FIRST_X87_SLOT] = value;
    CODEGEN.RESULT_REGISTER = ST0;
    return;
  }
  std::int32_t load = op::BY_SIZE(size, op::MOVB, op::MOVH, op::MOV);
  // MOVSX has no immediate form, so a literal is loaded with a plain MOV of the wider size.
  if (extend32 && !literal)
    load = size == 1 ? op::MOVSXB : op::MOVSX;
  else if (extend32)
    load = op::MOV;
  else if (extend16)
    load = literal ? op::MOVH : op::MOVSXBH;
  CODEGEN.CURRENT_OPCODE = load;
  // Kept aside because emitting the load may change RESULT_REGISTER.
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  EMIT_REG_FROM_OPERAND();
  CODEGEN.RESULT_REGISTER = reg;
  const std::int32_t slot = SLOT_OF_REGISTER(reg);
  model.GRINF[static_cast<std::size_t>(slot)] = value;
  model.GRAUXINF[static_cast<std::size_t>(slot)] = extend32 && size < 4 ? 1 : 0;
}

void FETCH_INTEGER_SYMBOL() {
  Word* cursor = CODEGEN.TREE_OPERAND_CURSOR;
  // The length symbol is wrapped in an INTEGER*4 operand so that FETCH_VALUE can treat it like any
  // other name; the caller's cursor is put back.
  CODEGEN.TREE_OPERAND_CURSOR = NEW_OPERAND(DESCRIPTOR(I4TYPE, NAME_OPERAND), gen().LENGTH_SYMBOL);
  FETCH_VALUE();
  CODEGEN.TREE_OPERAND_CURSOR = cursor;
}

void CHOOSE_RESULT_OPERAND(std::uint32_t type, std::int32_t length) {
  GeneratorState& g = gen();
  // The right side of an assignment can build its result straight in the target when the types
  // agree, which saves a temporary and a copy. SOURCE_RECORD is cleared so that this happens once,
  // and STORED_DIRECTLY records that the store is done.
  if (g.SOURCE_RECORD && g.SOURCE_RECORD == g.CURRENT_RECORD && type == g.ASSIGNMENT_TYPE) {
    g.RESULT_OPERAND = g.TARGET_OPERAND;
    g.SOURCE_RECORD = nullptr;
    g.STORED_DIRECTLY = 1;
    return;
  }
  g.STORED_DIRECTLY = 0;
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(type);
  if (type == CHTYPE) temporary->CHLEN = length;
  g.RESULT_OPERAND = NEW_OPERAND(DESCRIPTOR(type, NAME_OPERAND), temporary);
}

SYMBOL_ENTRY* LENGTH_LITERAL_SYMBOL(std::int32_t n) {
  // Finding the length changes the current symbol and the was-new flag, which the caller still
  // needs for the CHARACTER operand itself.
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  SYMBOL_ENTRY* length = nullptr;
  if (n < 0) {
    // A length (*): the argument's length variable.
    LOOKUP_NUMBERED_ENTRY(WORD_OF(entry), CHARACTER_LENGTH_KIND);
    length = DRIVER.CURRENT_SYMBOL;
  } else {
    length = INTEGER_LITERAL(n);
  }
  DRIVER.CURRENT_SYMBOL = entry;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  EXPR.CONSTANT_ACCUMULATOR.TYPE = CHTYPE;
  return length;
}

void PLACE_PENDING_LABEL() {
  GeneratorState& g = gen();
  if (!g.PENDING_LABEL) return;
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  // PLACE_OLD_LABEL works on the current symbol, so the label takes its place for the call.
  // Clearing PENDING_LABEL keeps it from being placed twice.
  DRIVER.CURRENT_SYMBOL = g.PENDING_LABEL;
  PLACE_OLD_LABEL();
  DRIVER.CURRENT_SYMBOL = current;
  g.PENDING_LABEL = nullptr;
}

// ---- Completions -------------------------------------------------------------------

void COMPLETE_RECORD_VALUE() {
  GeneratorState& g = gen();
  const Word result = CODEGEN.RESULT_REGISTER;
  // A positive result is a register number, 0 and -1 mean no value, and anything below -1 is the
  // negated address of a symbol that already holds the value.
  if (result < 0 || result == 0) {
    DRIVER.CURRENT_SYMBOL = result < -1 ? POINTER_OF<SYMBOL_ENTRY>(-result) : nullptr;
    return;
  }
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(RECORD_TYPE(g.CURRENT_RECORD));
  // A shared record is evaluated once but fetched by each of its users, so the temporary starts
  // with the record's use count.
  temporary->H5 = USE_COUNT(g.CURRENT_RECORD);
  temporary->ADDRESS = UNASSIGNED_ADDRESS | static_cast<std::uint32_t>(result & 0xFFFF);
  if (g.MARK_TEMPORARY) {
    temporary->H4 = 1;
    g.MARK_TEMPORARY = 0;
  }
  auto s = static_cast<std::size_t>(SLOT_OF_REGISTER(static_cast<std::int32_t>(result)));
  CODEGEN.REGISTER_MODEL.GRINF[s] = temporary;
  // A leftover mark would make the new value look like a phantom, or like one already extended to
  // 32 bits.
  CODEGEN.REGISTER_MODEL.GRAUXINF[s] = 0;
  DRIVER.CURRENT_SYMBOL = temporary;
}

void COMPLETE_IN_RESULT_OPERAND() { DRIVER.CURRENT_SYMBOL = SYMBOL_OF(gen().RESULT_OPERAND); }

void COMPLETE_STATEMENT_RECORD() {
  if (!gen().IN_MULTIPLE_RECORD) gen().ENDED = 1;
}

void FINISH_STATEMENT() { gen().ENDED = 1; }

// Unlike FINISH_STATEMENT this is the failure path: the tree is unwound and the register model is
// reset instead of being carried into the next statement.
void STOP_STATEMENT_CODE() { gen().STOPPED = 1; }

// ---- The generator ---------------------------------------------------------------

SYMBOL_ENTRY* TAKE_JUMP_LABEL(CodegenRequest& request) {
  if (!request.JUMP_MODE) request.JUMP_SENSE = 0;
  SYMBOL_ENTRY* label = request.JUMP_LABEL;
  // The label is used up by this request, so a later tree cannot jump to it by mistake.
  request.JUMP_LABEL = nullptr;
  if (request.JUMP_MODE && !label) {
    // The caller places the label: the jump is taken when the condition fails.
    SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
    NEW_FORWARD_LABEL();
    label = DRIVER.CURRENT_SYMBOL;
    DRIVER.CURRENT_SYMBOL = current;
    request.RETURNED_LABEL = label;
    // The sense is turned round because the new label lies past the guarded code: a request to
    // jump when true becomes a jump around it when false.
    request.JUMP_SENSE ^= 1;
  }
  return label;
}

void GENERATE_TREE_CODE() {
  // The reset comes before the prepasses, since what they record in this state is used further
  // down.
  CODEGEN.GEN = GeneratorState{};
  GeneratorState& g = gen();
  CodegenRequest& request = CODEGEN.CODEGEN_REQUEST;
  CODEGEN.RESULT_REGISTER = 0;
  g.CHECKING = DRIVER.CHECK_LEVEL != 0;
  request.RETURNED_LABEL = nullptr;
  Word* root = EXPR.EXPRESSION_ROOT;
  if (!root) return;
  if (IS_RECORD_OPERAND(root[0])) {
    if (CODEGEN.OPTIMISATION_PASS > 0) {
      ADJTREE(root);
      if (OPTIONS.aw && IS_RECORD_OPERAND(root[0])) PRINT_PARTIAL_TREE(RECORD_OF(root), "After ADJTREE");
    }
    // Tested again because ADJTREE may have reduced the root to a simple operand.
    if (IS_RECORD_OPERAND(root[0])) SPECIAL_CALL_PREPASS(root);
  }
  if (OPTIONS.nocode) return;
  // An assignment of a variable to itself needs no code; the flag is cleared so that the next tree
  // is compiled.
  if (EXPR.SELF_ASSIGNMENT) {
    EXPR.SELF_ASSIGNMENT = 0;
    return;
  }
  // Taken ahead of the returns below, so that the caller gets its label even when nothing is
  // emitted.
  SYMBOL_ENTRY* label = TAKE_JUMP_LABEL(request);
  CODEGEN.TREE_OPERAND_CURSOR = root;
  if (DRIVER.RUN_ERROR_COUNT != 0 && !OPTIONS.persist) return;
  // Pass 1 stops after the tree prepasses and emits no code.
  if (CODEGEN.OPTIMISATION_PASS == 1) return;

  if (request.JUMP_MODE && g.PRE_EVALUATION_LIST) pre_evaluate();
  if (!g.STOPPED) {
    // Pre-evaluation moved the cursor, so it is set to the root again.
    CODEGEN.TREE_OPERAND_CURSOR = root;
    g.OPERAND_JUMP_LABEL = request.JUMP_MODE ? label : nullptr;
    EVALUATE_OPERAND();
  }
  if (g.STOPPED) {
    // Nothing that the abandoned tree left in registers may be trusted.
    RESET_REGISTER_MODEL();
    return;
  }
  // Only a tree that still stands for a value is fetched: jump mode has used the value already,
  // and an ended statement has none. A caller that asked for VALUE gets it in EAX.
  if (!g.ENDED && !request.JUMP_MODE && DRIVER.CURRENT_SYMBOL) {
    CODEGEN.TREE_OPERAND_CURSOR = root;
    if (request.VALUE) g.WANTED_REGISTER = EAX;
    request.VALUE = 0;
    FETCH_VALUE();
    if (request.ARITHMETIC_IF) arithmetic_if(OPERAND_TYPE(root[0]));
  }
  RESTORE_STATEMENT_STACK();
  finish_tree_code();
}

void RESET_CODEGEN_FOR_UNIT() {
  // Locks outlast the reset of the register model, so a new unit has to clear them itself or those
  // registers could not be allocated.
  CODEGEN.REGISTER_MODEL.LOCK_COUNT.fill(0);
  CODEGEN.LITERAL_TABLE.fill(nullptr);
  CODEGEN.TEMPORARIES = nullptr;
  CODEGEN.TEMPORARY_SLOTS = nullptr;
  CODEGEN.FAILURE_CODES.clear();
  CODEGEN.FAILURE_LABELS.clear();
  CODEGEN.LOOP_OPTIMISER = {};
}

void CLEAR_CODEGEN_REQUEST() {
  // Only these two fields are cleared here; JUMP_MODE, JUMP_SENSE and VALUE keep what they had.
  CODEGEN.CODEGEN_REQUEST.JUMP_LABEL = nullptr;
  CODEGEN.CODEGEN_REQUEST.ARITHMETIC_IF = 0;
}

}  // namespace korvo
