// GO TO in its three forms, ASSIGN, and the list of the variables that
// hold statement labels.
//
// A variable given a label by ASSIGN holds the label's address; an
// INTEGER*2 variable holds its offset in the code section instead, which
// the assigned GO TO adds back. Both are 32-bit immediates relocated
// against the code section after they are emitted.
#include "compiler/codegen/check_sequences.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/relocations.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t CHARACTERS_AT_END = 25;
constexpr std::int32_t EXPRESSION_NOT_INTEGER = 29;
constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t INVALID_GOTO = 67;
constexpr std::int32_t NOT_INTEGER_VARIABLE = 70;
constexpr std::int32_t INVALID_LABEL = 81;
constexpr std::int32_t INVALID_ASSIGN = 83;
constexpr std::int32_t NOT_LOCAL = 244;
constexpr std::int32_t INVALID_COMPUTED_GOTO = 285;

// The run-time error of a jump through a variable to an address outside
// the routine, and the trap of an assigned GO TO whose variable holds none
// of its listed labels.
constexpr std::int32_t JUMP_OUTSIDE_ROUTINE = 5;
constexpr std::int32_t NO_LISTED_LABEL_TRAP = 0x85;

constexpr std::int32_t MOVZX = 217;
constexpr Word DIGIT_ONE = DIGIT_CLASS + '1';

constexpr char INDEX_COMMENT[] = "Jump if index out of range|";
constexpr char START_COMMENT[] = " Adjusted to point at routine start|";
constexpr char END_COMMENT[] = " Adjusted to point at routine end|";

bool is_register(Word reg) { return reg >= EAX && reg <= EDI; }

void no_more_tokens() {
  if (!AT_END_OF_STATEMENT()) REPORT_ERROR(CHARACTERS_AT_END);
}

// An unconditional transfer, unless it is the dependent statement of a
// logical IF.
void mark_transfer() {
  if (!DRIVER.LOGICAL_IF_LABEL) DRIVER.PREVIOUS_WAS_JUMP = 1;
}

// op reg, imm32, the immediate kept at 32 bits for the relocation that
// follows; answers the immediate's field.
std::uint8_t* emit_with_address_immediate(std::int32_t op, std::int32_t reg, const char* comment) {
  EMIT.OPERANDS.IMMEDIATE = 0;
  EMIT.OPERANDS.KEEP_IMM32_FLAG = 1;
  EMIT.LISTING_COMMENT = comment;
  EMIT_OP_REG_REG(op, reg, IMMEDIATE_OPERAND);
  return LAST_IMMEDIATE_FIELD();
}

// ---- GO TO n -------------------------------------------------------------------------

void unconditional_go_to() {
  SYMBOL_ENTRY* label = READ_LABEL_AT_CURSOR();
  if (!label) return;
  FLUSH_80287_STACK();
  EMIT_JUMP_TO_LABEL(op::JMP, label);
  mark_transfer();
  no_more_tokens();
}

// ---- GO TO (l1, ..., ln) [,] e ----------------------------------------------------------

// The index expression e, parsed a first time to check it.
bool integer_index(std::int32_t start) {
  DRIVER.TOKEN_CURSOR = start;
  ZTREE();
  if (DRIVER.PENDING_MESSAGE != 0 || !EXPR.EXPRESSION_ROOT) {
    REPORT_ERROR(INVALID_COMPUTED_GOTO);
    return false;
  }
  if (!AT_END_OF_STATEMENT()) {
    REPORT_ERROR(CHARACTERS_AT_END);
    return false;
  }
  if (!IS_INTEGER_TYPE(OPERAND_TYPE(EXPR.EXPRESSION_ROOT[0]))) {
    REPORT_ERROR(EXPRESSION_NOT_INTEGER);
    return false;
  }
  return true;
}

// INTL@(e) - 1, or e - 1 for an INTEGER*4 e (where the parser may fold
// the 1 into e's own constants), is parsed from a tail written behind the
// statement that goes on at e and comes back behind it, so e is not copied.
bool index_less_one(std::int32_t start) {
  const bool widened = OPERAND_TYPE(EXPR.EXPRESSION_ROOT[0]) != I4TYPE;
  const std::int32_t end = DRIVER.TOKEN_CURSOR;
  TokenScratch tail(DRIVER.TOKEN_COUNT + 3);
  if (widened) {
    tail.put_name(INTRINSIC_NAME("INTL@ "));
    tail.put(OPEN_BRACKET);
  }
  tail.put({CONTINUE_AT_TOKEN, start});
  const std::int32_t back = tail.position();
  if (widened) tail.put(CLOSE_BRACKET);
  tail.put({MINUS_SIGN, DIGIT_ONE, END_TOKEN});
  TOKEN_BUFFER[end] = CONTINUE_AT_TOKEN;
  TOKEN_BUFFER[end + 1] = back;
  DRIVER.TOKEN_CURSOR = tail.start();
  ZTREE();
  TOKEN_BUFFER[end] = END_TOKEN;
  DRIVER.TOKEN_CURSOR = end;
  if (DRIVER.PENDING_MESSAGE != 0 || !EXPR.EXPRESSION_ROOT) {
    REPORT_ERROR(INVALID_COMPUTED_GOTO);
    return false;
  }
  if (OPTIONS.aw) {
    Word* root = EXPR.EXPRESSION_ROOT;
    PRINT_PARTIAL_TREE(IS_CONSTANT(root[0]) ? nullptr : RECORD_OF(root), "In ZGOTO");
  }
  return true;
}

// The table of label addresses behind the indirect jump, read from the
// list a second time.
void label_table(std::int32_t list, bool emit) {
  DRIVER.TOKEN_CURSOR = list;
  for (;;) {
    SYMBOL_ENTRY* label = READ_LABEL_AT_CURSOR();
    if (!label) return;
    if (emit) EMIT_DAC(label);
    if (TAKE_TOKEN(COMMA_TOKEN)) continue;
    if (TOKEN_HERE() == CLOSE_BRACKET) return;
    REPORT_ERROR(INVALID_LABEL);
    return;
  }
}

void computed_go_to() {
  NOTE_LOOP_NOT_OPTIMISABLE();  // a jump table or a register of its own
  // A computed GO TO may end a DO loop.
  DRIVER.STATEMENT_FLAGS = 0;
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t list = ++cursor;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  std::int32_t labels = 1;
  for (; TOKEN_HERE() != CLOSE_BRACKET; ++cursor) {
    if (AT_END_OF_STATEMENT()) {
      REPORT_ERROR(INVALID_COMPUTED_GOTO);
      return;
    }
    if (TOKEN_HERE() == COMMA_TOKEN) ++labels;
  }
  ++cursor;
  TAKE_TOKEN(COMMA_TOKEN);
  if (AT_END_OF_STATEMENT()) {
    REPORT_ERROR(INCOMPLETE);
    return;
  }
  const std::int32_t start = cursor;
  EXPR.GOTO_MODE = 1;
  const bool valid = integer_index(start) && index_less_one(start);
  EXPR.GOTO_MODE = 0;
  if (!valid) {
    DRIVER.STKPT = saved_stkpt;
    return;
  }
  GENERATE_TREE_CODE();
  const Word index = CODEGEN.RESULT_REGISTER;
  FLUSH_80287_STACK();
  DRIVER.STKPT = saved_stkpt;
  // No code in the analysis pass, nor after an error stopped the code.
  const bool emit = is_register(index);
  SYMBOL_ENTRY* beyond = MAKE_FORWARD_LABEL();
  if (emit) {
    const auto reg = static_cast<std::int32_t>(index);
    EMIT.OPERANDS.IMMEDIATE = labels - 1;
    EMIT.LISTING_COMMENT = INDEX_COMMENT;
    EMIT_OP_REG_REG(op::CMP, reg, IMMEDIATE_OPERAND);
    // Unsigned: an index below 1 is out of range too.
    EMIT_JUMP_TO_LABEL(op::JA, beyond);
    // JMP dword [reg*4 + * + 7]: the table starts behind this 7-byte jump.
    EMIT.OPERANDS.SCALE = 2;
    EMIT.OPERANDS.INDEX = reg;
    EMIT.OPERANDS.DISPLACEMENT = 7;
    EMIT_OP_MEM(op::JMP, EMIT.HERE_SYMBOL);
  }
  const std::int32_t end = cursor;
  label_table(list, emit);
  PLACE_EXISTING_LABEL(beyond);
  cursor = end;
}

// ---- GO TO v [[,] (l1, ..., ln)] ---------------------------------------------------------

// A variable that may hold a label address: INTEGER*2 or *4, not an array.
// Ordinarily a local; a dummy argument, COMMON member or the unit's name
// draws a warning.
bool label_variable(SYMBOL_ENTRY& variable) {
  switch (SYMBOL_USAGE(variable)) {
    case LOCAL_USAGE: break;
    case DUMMY_ARGUMENT_USAGE:
    case COMMON_USAGE:
    case PROGRAM_UNIT_USAGE: REPORT_ABOUT(&variable, NOT_LOCAL); break;
    default: REPORT_ABOUT(&variable, NOT_INTEGER_VARIABLE); return false;
  }
  // An address does not fit an INTEGER*1 variable.
  const std::uint32_t type = SYMBOL_TYPE(variable);
  if ((type != I2TYPE && type != I4TYPE) || (variable.H3A & H3A_ARRAY)) {
    REPORT_ABOUT(&variable, NOT_INTEGER_VARIABLE);
    return false;
  }
  return true;
}

// The address held in the variable, into a register.
std::int32_t load_label_address(SYMBOL_ENTRY& variable) {
  const bool offset = SYMBOL_TYPE(variable) == I2TYPE;
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  CODEGEN.CURRENT_OPCODE = offset ? MOVZX : op::MOV;
  MAKE_NAME_OPERAND(&variable);
  EMIT_REG_FROM_OPERAND();
  if (offset) RELOC_CODE_ADDRESS(emit_with_address_immediate(op::ADD, reg, START_COMMENT), 0);
  return reg;
}

// JMP reg, after the checks that the address lies in the routine's code.
void jump_through(std::int32_t reg) {
  if (DRIVER.CHECK_LEVEL >= 1 && DRIVER.UNIT_RETURN_LABEL) {
    RELOC_LABEL_ADDRESS(emit_with_address_immediate(op::CMP, reg, END_COMMENT), *DRIVER.UNIT_RETURN_LABEL);
    EMIT_CHECK_FAILURE_CALL(op::JLE, JUMP_OUTSIDE_ROUTINE);
    RELOC_CODE_ADDRESS(emit_with_address_immediate(op::CMP, reg, START_COMMENT), EMIT.UNIT_CODE_START);
    EMIT_CHECK_FAILURE_CALL(op::JGE, JUMP_OUTSIDE_ROUTINE);
  }
  EMIT.OPERANDS.BASE = reg;
  EMIT_OP_MEM(op::JMP, nullptr);
}

// The listed labels: a jump to the one whose address the variable holds,
// and the trap when it holds none of them.
void listed_labels(std::int32_t reg, bool emit) {
  TAKE_TOKEN(COMMA_TOKEN);
  if (!TAKE_TOKEN(OPEN_BRACKET)) {
    REPORT_ERROR(CHARACTERS_AT_END);
    return;
  }
  std::int32_t address = 0;
  if (emit) {
    LOCK_REGISTER(reg);
    address = ALLOCATE_REGISTER();
    UNLOCK_REGISTER(reg);
  }
  for (;;) {
    SYMBOL_ENTRY* label = READ_LABEL_AT_CURSOR();
    if (!label) return;
    if (emit) {
      EMIT_OP_REG_MEM(op::LEA, label, address);
      EMIT_OP_REG_REG(op::CMP, reg, address);
      EMIT_JUMP_TO_LABEL(op::JE, label);
    }
    if (TAKE_TOKEN(COMMA_TOKEN)) continue;
    if (TAKE_TOKEN(CLOSE_BRACKET)) break;
    REPORT_ERROR(INVALID_LABEL);
    return;
  }
  no_more_tokens();
  if (emit) EMIT_INT(NO_LISTED_LABEL_TRAP);
}

void assigned_go_to() {
  NOTE_LOOP_NOT_OPTIMISABLE();  // a jump table or a register of its own
  LOOKUP_NAME();
  SYMBOL_ENTRY& variable = *DRIVER.CURRENT_SYMBOL;
  variable.H3A |= H3A_USED;
  TRACK_ASSIGN_VARIABLE(0);
  if (!label_variable(variable)) return;
  mark_transfer();
  const bool emit = !ANALYSIS_PASS();
  const bool list = !AT_END_OF_STATEMENT();
  if (!list && SYMBOL_USAGE(variable) == LOCAL_USAGE && SYMBOL_TYPE(variable) == I4TYPE &&
      DRIVER.CHECK_LEVEL == 0) {
    if (emit) EMIT_OP_MEM(op::JMP, &variable);
    return;
  }
  const std::int32_t reg = emit ? load_label_address(variable) : 0;
  if (list) listed_labels(reg, emit);
  else if (emit) jump_through(reg);
}

}  // namespace

void ZGOTO() {
  const Word token = TOKEN_HERE();
  if (IS_DIGIT_TOKEN(token)) unconditional_go_to();
  else if (token == OPEN_BRACKET) computed_go_to();
  else if (NAME_HERE()) assigned_go_to();
  else REPORT_ERROR(INVALID_GOTO);
}

void COMPILE_ASSIGN() {
  // ASSIGN l TO v: the label's digits, the letters T and O, and a name.
  std::int32_t after = DRIVER.TOKEN_CURSOR;
  while (IS_DIGIT_TOKEN(TOKEN_BUFFER[after])) ++after;
  if (after == DRIVER.TOKEN_CURSOR || TOKEN_BUFFER[after] != LETTER_CLASS + 'T' ||
      TOKEN_BUFFER[after + 1] != LETTER_CLASS + 'O' || !IS_LETTER_TOKEN(TOKEN_BUFFER[after + 2])) {
    REPORT_ERROR(INVALID_ASSIGN);
    return;
  }
  // Any label may be assigned, FORMAT labels too: the reference is not checked.
  DRIVER.NO_LABEL_CHECK = 1;
  SYMBOL_ENTRY* label = READ_LABEL_AT_CURSOR();
  DRIVER.NO_LABEL_CHECK = 0;
  if (!label) return;
  DRIVER.TOKEN_CURSOR += 2;
  LOOKUP_NAME();
  SYMBOL_ENTRY& variable = *DRIVER.CURRENT_SYMBOL;
  variable.H3A |= H3A_USED | H3A_SET;
  if (OPTIONS.xref) RECORD_XREF_DEFINITION();
  TRACK_ASSIGN_VARIABLE(1);
  const std::uint32_t usage = SYMBOL_USAGE(variable);
  if (usage == INTRINSIC_USAGE || usage == EXTERNAL_USAGE) {
    REPORT_ERROR(INVALID_ASSIGN);
    return;
  }
  if (usage != LOCAL_USAGE) REPORT_ABOUT(&variable, NOT_LOCAL);
  const std::uint32_t type = SYMBOL_TYPE(variable);
  bool storable = true;
  if (!IS_INTEGER_TYPE(type)) {
    REPORT_ERROR(EXPRESSION_NOT_INTEGER);
    storable = false;
  } else if (type == I1TYPE) {
    // An address does not fit: the store would overwrite what follows it.
    REPORT_ABOUT(&variable, NOT_INTEGER_VARIABLE);
    storable = false;
  }
  no_more_tokens();
  if (ANALYSIS_PASS()) NOTE_LOOP_ASSIGNMENT(variable);
  if (!storable || ANALYSIS_PASS()) return;
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  EMIT_OP_REG_MEM(op::LEA, label, reg);
  CODEGEN.CURRENT_OPCODE = op::MOV;
  if (type == I2TYPE) {
    RELOC_CODE_ADDRESS(emit_with_address_immediate(op::SUB, reg, START_COMMENT), 0);
    CODEGEN.CURRENT_OPCODE = op::MOVH;
    CODEGEN.RESULT_REGISTER = reg + 8;  // its 16-bit form
  }
  MAKE_NAME_OPERAND(&variable);
  CODEGEN.FORCE_MEMORY_OPERAND = 1;
  EMIT_OPERAND_FROM_REG();
  // No register may be taken any longer to hold the variable's old value.
  RESET_REGISTER_MODEL();
}

void TRACK_ASSIGN_VARIABLE(std::int32_t flags) {
  SYMBOL_ENTRY* variable = DRIVER.CURRENT_SYMBOL;
  ASSIGN_VARIABLE_NODE* node = STMT.ASSIGN_VARIABLE_LIST;
  while (node && node->VARIABLE != variable) node = node->NEXT;
  if (!node) {
    node = NEW_RECORD<ASSIGN_VARIABLE_NODE>(DRIVER.UNIT_POOL);
    *node = {STMT.ASSIGN_VARIABLE_LIST, variable, nullptr, 0};
    STMT.ASSIGN_VARIABLE_LIST = node;
  }
  node->FLAGS |= flags;
  if (node->FLAGS != 0) return;
  auto* line = NEW_RECORD<ASSIGN_LINE_NODE>(DRIVER.UNIT_POOL);
  *line = {node->LINES, DRIVER.STATEMENT_LINE};
  node->LINES = line;
}

}  // namespace korvo
