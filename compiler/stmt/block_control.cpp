// IF in its logical, arithmetic and block forms, ELSE IF, ELSE, END IF,
// WHILE ... DO, DO WHILE and their ends, kept on a stack of open blocks.
//
// A block IF jumps to the label of its next branch when a condition is
// false; each branch but the last ends with a jump to the end label, which
// END IF places:
//       IF (c1) THEN         [c1 false: JMP next1]
//       ...                   JMP end
//       ELSE IF (c2) THEN    next1: [c2 false: JMP next2]
//       ...                   JMP end
//       ELSE                 next2:
//       END IF               end:
// A WHILE or DO WHILE block tests its condition at its head and jumps back
// there from its end; a false condition leaves for the exit label behind
// that jump.
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/statement_dispatch.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/neighbours.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t CHARACTERS_AT_END = 25;
constexpr std::int32_t NOT_ARITHMETIC_OR_LOGICAL = 125;
constexpr std::int32_t INVALID_AFTER_LOGICAL_IF = 126;
constexpr std::int32_t THREE_LABELS_WANTED = 127;
constexpr std::int32_t WRONGLY_NESTED = 128;
constexpr std::int32_t SECOND_ELSE = 129;
constexpr std::int32_t INVALID_IF = 140;
constexpr std::int32_t STATEMENT_INCOMPLETE = 153;
constexpr std::int32_t MUST_NOT_END_DO_LOOP = 154;
constexpr std::int32_t ELSE_LABEL_REFERENCED = 160;
constexpr std::int32_t ONLY_IN_SUBPROGRAM = 168;
constexpr std::int32_t INVALID_WHILE = 230;
constexpr std::int32_t END_WHILE_WRONGLY_NESTED = 231;
constexpr std::int32_t END_WHILE_LABEL_REFERENCED = 337;
constexpr std::int32_t END_DO_WRONGLY_NESTED = 412;

constexpr std::int32_t DO_CODE = 330;
constexpr std::int32_t GOTO_CODE = 332;
constexpr std::int32_t RETURN_CODE = 337;
constexpr std::int32_t NOP = 226;

enum class Kind { IF, ELSE_IF, END_IF, ELSE, WHILE, END_WHILE, END_DO, DO_WHILE };

Kind kind_of_statement(std::int32_t code) {
  switch (code) {
    case 340: return Kind::ELSE_IF;
    case 341: return Kind::END_IF;
    case 342: return Kind::ELSE;
    case 344: return Kind::WHILE;
    case 345: return Kind::END_WHILE;
    case 353: return Kind::END_DO;
    case 354: return Kind::DO_WHILE;
    default: return Kind::IF;
  }
}

bool is_loop(Kind kind) { return kind == Kind::WHILE || kind == Kind::DO_WHILE; }
BlockKind block_kind(const BLOCK_RECORD& block) { return static_cast<BlockKind>(block.STATE & BLOCK_KIND_BITS); }

// The statement being compiled: its kind and the code location at its start.
struct Control {
  Kind kind;
  std::int32_t start;
};

// A DO loop may not end on this statement; the message is given here and
// not again after the statement. As the dependent statement of a logical
// IF it is not the loop's end itself.
void refuse_as_do_terminal() {
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (!label || !(label->H3 & LABEL_ENDS_DO_LOOP) || DRIVER.LOGICAL_IF_LABEL) return;
  REPORT_ABOUT(label, MUST_NOT_END_DO_LOOP);
  DRIVER.STATEMENT_FLAGS &= ~NOT_DO_TERMINAL;
}

// The label of an ELSE IF, ELSE or end statement: what it stands on.
void mark_statement_label(const Control& control) {
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (!label || control.kind == Kind::IF || is_loop(control.kind)) return;
  refuse_as_do_terminal();
  switch (control.kind) {
    case Kind::END_IF: label->H3 |= LABEL_OF_END_IF; break;
    case Kind::END_WHILE: label->H3 |= LABEL_OF_END_WHILE; break;
    case Kind::END_DO: label->H3 |= LABEL_OF_END_DO; break;
    default:
      // An ELSE or ELSE IF is reached only from the branch before it.
      if (label->H3 & LABEL_REFERENCED) REPORT_ABOUT(label, ELSE_LABEL_REFERENCED);
      label->H3 |= LABEL_OF_ELSE | LABEL_REFERENCES_CHECKED;
      break;
  }
}

// The keyword that makes up the whole rest of the statement, or 0; the
// statement's own code and flags and the cursor stay as they were.
std::int32_t keyword_of_rest() {
  const std::int32_t code = DRIVER.STATEMENT_CODE;
  const std::int32_t flags = DRIVER.STATEMENT_FLAGS;
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t keyword = RECOGNISE_KEYWORD();
  const bool whole = AT_END_OF_STATEMENT();
  DRIVER.STATEMENT_CODE = code;
  DRIVER.STATEMENT_FLAGS = flags;
  DRIVER.TOKEN_CURSOR = cursor;
  return whole ? keyword : 0;
}

// IF (...) THEN whose condition did not parse.
bool ends_in_then() {
  const std::int32_t then = DRIVER.TOKEN_COUNT - 3;
  if (then < 3 || TOKEN_BUFFER[then - 1] != CLOSE_BRACKET) return false;
  DRIVER.TOKEN_CURSOR = then;
  return keyword_of_rest() == THEN_CODE;
}

BLOCK_RECORD* new_block() {
  BLOCK_RECORD* block = STMT.BLOCK_FREE_LIST;
  if (block) STMT.BLOCK_FREE_LIST = block->FREE_LINK;
  else block = NEW_RECORD<BLOCK_RECORD>(DRIVER.UNIT_POOL);
  *block = BLOCK_RECORD{};
  return block;
}

// The jump to the next branch (or the loop's exit) when the condition is false.
void branch_condition(BLOCK_RECORD& block) {
  block.SECOND_LABEL = MAKE_FORWARD_LABEL();
  if (DRIVER.PENDING_MESSAGE != 0) {
    REPORT_ERROR(INVALID_IF);
    return;
  }
  GENERATE_JUMP(block.SECOND_LABEL, 1);
}

void open_block(const Control& control) {
  ++STMT.BLOCK_DEPTH;
  BLOCK_RECORD* block = new_block();
  block->ENCLOSING = STMT.BLOCK_STACK;
  STMT.BLOCK_STACK = block;
  refuse_as_do_terminal();
  block->BRANCH_START = control.start;
  block->SAVED_BLOCK_LABELS = DRIVER.BLOCK_LABEL_LIST;
  DRIVER.BLOCK_LABEL_LIST = nullptr;
  block->LINE = DRIVER.STATEMENT_LINE;
  if (control.kind == Kind::IF) {
    block->STATE = BLOCK_IF_KIND;
    block->FIRST_LABEL = MAKE_FORWARD_LABEL();
  } else {
    block->STATE = control.kind == Kind::WHILE ? WHILE_KIND : DO_WHILE_KIND;
    NEW_LABEL_HERE();
    block->FIRST_LABEL = DRIVER.CURRENT_SYMBOL;
  }
  branch_condition(*block);
}

// ELSE, or the ELSE IF ... THEN that starts the next branch of the block IF.
bool change_branch(const Control& control) {
  BLOCK_RECORD* block = STMT.BLOCK_STACK;
  if (!block || block_kind(*block) != BLOCK_IF_KIND) {
    REPORT_ERROR(WRONGLY_NESTED);
    return false;
  }
  if (block->STATE & ELSE_SEEN) {
    REPORT_ERROR(SECOND_ELSE);
    return false;
  }
  CLOSE_BLOCK_LABELS(block->BRANCH_START, false);
  DRIVER.BLOCK_LABEL_LIST = nullptr;
  if (!DRIVER.JUMP_BEFORE_STATEMENT) {
    FLUSH_80287_STACK();
    EMIT_JUMP_TO_LABEL(op::JMP, block->FIRST_LABEL);
  }
  // The statement's line starts at the new branch, where the debugger's
  // breakpoint then stands.
  const bool line_record = DRIVER.DEBUG_INFO_FLAG && DRIVER.INCLUDE_LEVEL == 0 && !ANALYSIS_PASS();
  if (line_record && !EMIT.LINE_NUMBERS.empty())
    EMIT.LINE_NUMBERS.back().ADDRESS = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  PLACE_EXISTING_LABEL(block->SECOND_LABEL);
  if (line_record) EMIT_OP(NOP);
  block->BRANCH_START = control.start;
  return true;
}

void else_statement(const Control& control) {
  if (!change_branch(control)) return;
  BLOCK_RECORD& block = *STMT.BLOCK_STACK;
  block.STATE |= ELSE_SEEN;
  block.SECOND_LABEL = nullptr;
  if (!AT_END_OF_STATEMENT()) REPORT_ERROR(CHARACTERS_AT_END);
}

void end_of_block(const Control& control) {
  const BlockKind wanted = control.kind == Kind::END_IF    ? BLOCK_IF_KIND
                           : control.kind == Kind::END_WHILE ? WHILE_KIND
                                                             : DO_WHILE_KIND;
  const std::int32_t wrongly_nested = control.kind == Kind::END_IF    ? WRONGLY_NESTED
                                      : control.kind == Kind::END_WHILE ? END_WHILE_WRONGLY_NESTED
                                                                        : END_DO_WRONGLY_NESTED;
  BLOCK_RECORD* block = STMT.BLOCK_STACK;
  // A wrong end leaves the block open for its own end.
  if (!block || block_kind(*block) != wanted) {
    REPORT_ERROR(wrongly_nested);
    return;
  }
  --STMT.BLOCK_DEPTH;
  CLOSE_BLOCK_LABELS(block->BRANCH_START, false);
  DRIVER.BLOCK_LABEL_LIST = block->SAVED_BLOCK_LABELS;
  if (wanted == BLOCK_IF_KIND) {
    PLACE_EXISTING_LABEL(block->FIRST_LABEL);
  } else {
    FLUSH_80287_STACK();
    EMIT.OPERANDS.LOOP_CLOSE_FLAG = 1;
    EMIT_JUMP_TO_LABEL(op::JMP, block->FIRST_LABEL);
    SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
    if (label && (label->H3 & LABEL_FIRST_POSITION_KNOWN) &&
        static_cast<std::int32_t>(label->H4) < block->BRANCH_START)
      REPORT_ABOUT(label, END_WHILE_LABEL_REFERENCED);
    if (ANALYSIS_PASS()) END_OPTIMISED_LOOP();
  }
  if (block->SECOND_LABEL) PLACE_EXISTING_LABEL(block->SECOND_LABEL);
  STMT.BLOCK_STACK = block->ENCLOSING;
  block->FREE_LINK = STMT.BLOCK_FREE_LIST;
  STMT.BLOCK_FREE_LIST = block;
  if (!AT_END_OF_STATEMENT()) REPORT_ERROR(CHARACTERS_AT_END);
}

// ---- Conditions ------------------------------------------------------------------------

// The code of a logical IF: a jump over the dependent statement when the
// condition is false, or for GO TO n and RETURN a jump to their target
// when it is true, which completes the statement.
void logical_if_code(std::int32_t dependent, SYMBOL_ENTRY* target) {
  SYMBOL_ENTRY* skip = GENERATE_JUMP(target, 0);
  if (target) return;
  DRIVER.LOGICAL_IF_LABEL = skip;
  DRIVER.TOKEN_CURSOR = dependent;
}

// IF (c) s or ELSE IF (c) s, where s may also be THEN.
void dependent_statement(const Control& control) {
  const std::int32_t dependent = DRIVER.TOKEN_CURSOR;
  const std::int32_t keyword = RECOGNISE_KEYWORD();
  if (keyword == DO_CODE && DRIVER.DEPTH0_COMMA_SEEN) {
    REPORT_ERROR(INVALID_AFTER_LOGICAL_IF);
    return;
  }
  if (DRIVER.DEPTH0_EQUALS_SEEN) {
    DRIVER.STATEMENT_FLAGS = 0;
    logical_if_code(dependent, nullptr);
    return;
  }
  if (keyword == THEN_CODE) {
    DRIVER.STATEMENT_CODE = control.kind == Kind::IF ? 339 : 340;
    if (!AT_END_OF_STATEMENT()) {
      REPORT_ERROR(INVALID_AFTER_LOGICAL_IF);
      return;
    }
    if (control.kind == Kind::IF) open_block(control);
    else if (change_branch(control)) branch_condition(*STMT.BLOCK_STACK);
    return;
  }
  if (DRIVER.STATEMENT_FLAGS & NOT_AFTER_LOGICAL_IF) {
    REPORT_ERROR(INVALID_AFTER_LOGICAL_IF);
    return;
  }
  if (control.kind == Kind::ELSE_IF) {
    REPORT_ERROR(INVALID_IF);
    return;
  }
  DRIVER.STATEMENT_FLAGS = 0;
  SYMBOL_ENTRY* target = nullptr;
  if (keyword == GOTO_CODE && IS_DIGIT_TOKEN(TOKEN_HERE())) {
    target = READ_LABEL_AT_CURSOR();
    if (!target) return;
    if (!AT_END_OF_STATEMENT()) {
      REPORT_ERROR(CHARACTERS_AT_END);
      return;
    }
  } else if (keyword == RETURN_CODE && AT_END_OF_STATEMENT()) {
    if (DRIVER.MAIN_UNIT_FLAG) REPORT_ERROR(ONLY_IN_SUBPROGRAM);
    target = DRIVER.UNIT_RETURN_LABEL;
  }
  logical_if_code(dependent, target);
}

void logical_condition(const Control& control) {
  DRIVER.ARITHMETIC_IF_FLAG = 0;
  if (DRIVER.LOGICAL_IF_LABEL) {
    // The dependent statement of a logical IF: the dispatch goes on with
    // what follows the condition.
    REPORT_ERROR(INVALID_AFTER_LOGICAL_IF);
    return;
  }
  switch (control.kind) {
    case Kind::DO_WHILE: break;
    case Kind::WHILE:
      if (DRIVER.DEPTH0_COMMA_SEEN) {
        REPORT_ERROR(INVALID_AFTER_LOGICAL_IF);
        return;
      }
      if (keyword_of_rest() != DO_CODE || DRIVER.DEPTH0_EQUALS_SEEN) {
        REPORT_ERROR(INVALID_WHILE);
        return;
      }
      break;
    default: dependent_statement(control); return;
  }
  if (ANALYSIS_PASS()) BEGIN_OPTIMISED_LOOP(0);
  open_block(control);
}

// IF (e) l1, l2, l3: the three labels for a negative, zero and positive e.
void arithmetic_if(const Control& control, std::uint32_t type) {
  DRIVER.ARITHMETIC_IF_FLAG = 1;
  EMIT.ARITHMETIC_IF_SEEN = 1;
  refuse_as_do_terminal();
  if (!DRIVER.LOGICAL_IF_LABEL) DRIVER.PREVIOUS_WAS_JUMP = 1;
  if (control.kind == Kind::ELSE_IF) {
    REPORT_ERROR(INVALID_IF);
    return;
  }
  if (is_loop(control.kind)) {
    REPORT_ERROR(INVALID_WHILE);
    return;
  }
  if (IS_COMPLEX_TYPE(type)) {
    REPORT_ERROR(NOT_ARITHMETIC_OR_LOGICAL);
    return;
  }
  CodegenRequest& request = CODEGEN.CODEGEN_REQUEST;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!IS_DIGIT_TOKEN(TOKEN_HERE())) {
      REPORT_ERROR(THREE_LABELS_WANTED);
      return;
    }
    SYMBOL_ENTRY* label = READ_LABEL_AT_CURSOR();
    if (!label) return;
    if (!(k < 2 ? TAKE_TOKEN(COMMA_TOKEN) : AT_END_OF_STATEMENT())) {
      REPORT_ERROR(THREE_LABELS_WANTED);
      return;
    }
    request.ARITHMETIC_IF_LABELS[k] = label;
  }
  request.ARITHMETIC_IF = 1;
  request.JUMP_MODE = 0;
  GENERATE_TREE_CODE();
  request.ARITHMETIC_IF = 0;
}

// IF, ELSE IF, WHILE and DO WHILE: the bracketed condition and what its
// type makes of the statement.
void conditional_statement(const Control& control) {
  const std::int32_t invalid = is_loop(control.kind) ? INVALID_WHILE : INVALID_IF;
  if (!TAKE_TOKEN(OPEN_BRACKET)) {
    REPORT_ERROR(INVALID_IF);
    return;
  }
  CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 1;
  EXPR.DO_IF_MODE = 1;
  ZTREE();
  EXPR.DO_IF_MODE = 0;
  if (DRIVER.PENDING_MESSAGE != 0 || !EXPR.EXPRESSION_ROOT) {
    // IF (...) THEN still opens its block, so that its ELSE and END IF match.
    if (control.kind == Kind::IF && ends_in_then()) open_block(control);
    else REPORT_ERROR(invalid);
    return;
  }
  if (!TAKE_TOKEN(CLOSE_BRACKET)) {
    REPORT_ERROR(invalid);
    return;
  }
  if (control.kind == Kind::DO_WHILE) {
    if (!AT_END_OF_STATEMENT()) {
      REPORT_ERROR(CHARACTERS_AT_END);
      return;
    }
  } else if (AT_END_OF_STATEMENT()) {
    REPORT_ERROR(STATEMENT_INCOMPLETE);
    return;
  }
  if (OPTIONS.undef) WRAP_UNDEF_CHECK(EXPR.EXPRESSION_ROOT);
  const std::uint32_t type = OPERAND_TYPE(EXPR.EXPRESSION_ROOT[0]);
  if (IS_LOGICAL_TYPE(type)) logical_condition(control);
  else if (type >= I1TYPE && type <= C16TYPE) arithmetic_if(control, type);
  else REPORT_ERROR(NOT_ARITHMETIC_OR_LOGICAL);
}

}  // namespace

void COMPILE_BLOCK_CONTROL() {
  const Control control{kind_of_statement(DRIVER.STATEMENT_CODE), EMIT.CODE_BUFFER.LOCATION};
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = 0;
  // The statements that end a branch or block are reached through its
  // labels, also behind a transfer of control.
  if (control.kind != Kind::IF && !is_loop(control.kind)) DRIVER.NO_UNREACHABLE_WARNING = 1;
  mark_statement_label(control);
  switch (control.kind) {
    case Kind::ELSE: else_statement(control); break;
    case Kind::END_IF:
    case Kind::END_WHILE:
    case Kind::END_DO: end_of_block(control); break;
    default: conditional_statement(control); break;
  }
  CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 0;
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = 0;
  DRIVER.STKPT = saved_stkpt;
}

bool BLOCK_OPEN() { return STMT.BLOCK_STACK != nullptr; }

}  // namespace korvo
