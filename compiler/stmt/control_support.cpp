/*
 * Support routines shared by the control statements: they write tokens behind a statement and
 * compile them, make jumps and labels, check labels when a block closes, and report what is still
 * open. Tokens go in through TokenScratch, are parsed by ZTREE into EXPR.EXPRESSION_ROOT, and
 * GENERATE_TREE_CODE then compiles that tree under the settings in CODEGEN_REQUEST. Much is passed
 * through the shared DRIVER state, above all CURRENT_SYMBOL and TOKEN_CURSOR, so a caller must
 * know which helpers put these back. START_UNIT_CONTROL has to empty the lists before the first
 * control statement of a unit uses them.
 */
#include "compiler/stmt/control_support.h"

#include <string>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/buffers.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/neighbours.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t JUMP_INTO_CONSTRUCT = 158;
constexpr std::int32_t UNTERMINATED_DO = 163;
constexpr std::int32_t UNTERMINATED_BLOCK_IF = 164;
constexpr std::int32_t UNTERMINATED_WHILE = 338;
constexpr std::int32_t REFERENCED_AS_LABEL = 276;
constexpr std::int32_t NOT_ASSIGNED = 277;

// Success needs both tests: no message pending and a tree built. The cursor stays where the parse
// left it, so the callers restore it.
bool parse_at(std::int32_t start) {
  DRIVER.TOKEN_CURSOR = start;
  ZTREE();
  return DRIVER.PENDING_MESSAGE == 0 && EXPR.EXPRESSION_ROOT != nullptr;
}

}  // namespace

void REPORT_ABOUT(SYMBOL_ENTRY* entry, std::int32_t number) {
  DRIVER.CURRENT_SYMBOL = entry;
  REPORT_ERROR(number);
}

void REPORT_CHARACTER_HERE(std::int32_t number) {
  SET_MESSAGE_NAME_TEXT(std::string(1, TOKEN_CHARACTER(TOKEN_HERE())));
  REPORT_ERROR(number);
}

// Usage and type are set only on a new entry; a name already in the table keeps what it has,
// whatever type is asked for.
SYMBOL_ENTRY* RUNTIME_SUBROUTINE(std::string_view text, std::uint32_t type) {
  LOOKUP_NAME_STRING(text);
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) entry->H3 = EXTERNAL_FUNCTION_USAGE | type << TYPE_SHIFT;
  return entry;
}

SYMBOL_ENTRY* INTRINSIC_NAME(std::string_view text) {
  LOOKUP_NAME_STRING(text);
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) LOOKUP_INTRINSIC();
  return entry;
}

void TokenScratch::put(Word token) {
  if (next_ < 1 || next_ >= TOKEN_BUFFER_SIZE) REPORT_FATAL(TOKEN_BUFFER_FULL);
  TOKEN_BUFFER[next_++] = token;
}

void TokenScratch::put(std::initializer_list<Word> tokens) {
  for (Word token : tokens) put(token);
}

void TokenScratch::put_name(const SYMBOL_ENTRY* entry) { put({RESOLVED_NAME_TOKEN, WORD_OF(entry)}); }

void TokenScratch::copy(std::int32_t first, std::int32_t end) {
  for (std::int32_t t = first; t < end; ++t) put(TOKEN_BUFFER[t]);
}

// The places are filled with 0 and the index of the first is returned for later filling: with
// next_ at 40 and n = 3 the result is 40 and the next put goes to 43.
std::int32_t TokenScratch::reserve(std::int32_t n) {
  const std::int32_t first = next_;
  for (std::int32_t k = 0; k < n; ++k) put(0);
  return first;
}

// Cursor and STKPT are put back after a failed parse too, so the caller can go on in its own
// statement either way.
bool COMPILE_WRITTEN_STATEMENT(std::int32_t start) {
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const bool parsed = parse_at(start);
  if (parsed) GENERATE_TREE_CODE();
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TOKEN_CURSOR = cursor;
  return parsed;
}

bool COMPILE_WRITTEN_CONDITION(std::int32_t start, SYMBOL_ENTRY* label, std::int32_t sense) {
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  EXPR.DO_IF_MODE = 1;
  const bool parsed = parse_at(start);
  EXPR.DO_IF_MODE = 0;
  if (parsed) GENERATE_JUMP(label, sense);
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TOKEN_CURSOR = cursor;
  return parsed;
}

// With a null label the code generator supplies one, which is returned for the caller to place. A
// logical IF uses this with sense 0 to skip its dependent statement; a block IF passes its own
// label with sense 1 to leave when the condition is false.
SYMBOL_ENTRY* GENERATE_JUMP(SYMBOL_ENTRY* label, std::int32_t sense) {
  CodegenRequest& request = CODEGEN.CODEGEN_REQUEST;
  request.JUMP_MODE = 1;
  request.JUMP_LABEL = label;
  request.JUMP_SENSE = sense;
  GENERATE_TREE_CODE();
  // Left set, these would make the next tree compile as a jump as well.
  request.JUMP_MODE = 0;
  request.JUMP_SENSE = 0;
  return label ? label : request.RETURNED_LABEL;
}

SYMBOL_ENTRY* READ_LABEL_AT_CURSOR() {
  // Cleared first, so that a null result tells the caller no label was read.
  DRIVER.CURRENT_SYMBOL = nullptr;
  READ_LABEL_REFERENCE();
  return DRIVER.CURRENT_SYMBOL;
}

SYMBOL_ENTRY* MAKE_FORWARD_LABEL() {
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  DRIVER.CURRENT_SYMBOL = current;
  return label;
}

void PLACE_EXISTING_LABEL(SYMBOL_ENTRY* label) {
  DRIVER.CURRENT_SYMBOL = label;
  PLACE_OLD_LABEL();
}

std::uint8_t* LAST_IMMEDIATE_FIELD() {
  // The queue is emptied into the code image and stays on.
  if (EMIT.PEEPHOLE_QUEUE_ON) {
    PEEPHOLE_OPTIMISER(0, 1);
    EMIT.PEEPHOLE_QUEUE_ON = 1;
  }
  return IMAGE_POINTER(EMIT.CODE_BUFFER, EMIT.CODE_BUFFER.LOCATION - 4);
}

// Here start is the code location where the branch or loop began. With start = 200, a label jumped
// to whose H4 is 150 gets the message, since that jump came from before the block; one with H4 =
// 230 does not.
void CLOSE_BLOCK_LABELS(std::int32_t start, bool do1_mode) {
  for (SYMBOL_ENTRY* label = DRIVER.BLOCK_LABEL_LIST; label; label = POINTER_OF<SYMBOL_ENTRY>(label->CHLEN)) {
    std::uint32_t& flags = label->H3;
    // The label of an END IF may be jumped to from outside, so it gets neither message nor marks.
    if (flags & LABEL_OF_END_IF) continue;
    if (flags & LABEL_OF_END_WHILE) {
      flags |= LABEL_REFERENCES_CHECKED;
      continue;
    }
    const bool from_outside = !(flags & (LABEL_OF_FORMAT | LABEL_OF_ELSE)) && (flags & LABEL_JUMPED_TO) &&
                              (flags & LABEL_FIRST_POSITION_KNOWN) && static_cast<std::int32_t>(label->H4) < start;
    if (from_outside) {
      if (do1_mode) DRIVER.MESSAGE_AS_WARNING = 1;
      DRIVER.CURRENT_SYMBOL = label;
      REPORT_ERROR(JUMP_INTO_CONSTRUCT);
    }
    flags |= LABEL_IN_CLOSED_BLOCK | LABEL_REFERENCES_CHECKED | (do1_mode ? std::uint32_t{LABEL_JUMPS_IN_WARN} : 0u);
  }
}

// The records live in the unit pool, so the lists are dropped without giving anything back.
void START_UNIT_CONTROL() {
  STMT.BLOCK_STACK = nullptr;
  STMT.BLOCK_FREE_LIST = nullptr;
  STMT.DO_STACK = nullptr;
  STMT.DO_RECORD_FREE_LIST = nullptr;
  STMT.DO_TEMPORARY_LIST = nullptr;
  STMT.ASSIGN_VARIABLE_LIST = nullptr;
}

void REPORT_UNTERMINATED_CONTROL() {
  for (const DO_LOOP_RECORD* loop = STMT.DO_STACK; loop; loop = loop->ENCLOSING) {
    DRIVER.RELATED_LINE = loop->LINE;
    REPORT_ERROR(UNTERMINATED_DO);
  }
  for (const BLOCK_RECORD* block = STMT.BLOCK_STACK; block; block = block->ENCLOSING) {
    DRIVER.RELATED_LINE = block->LINE;
    REPORT_ERROR((block->STATE & BLOCK_KIND_BITS) == BLOCK_IF_KIND ? UNTERMINATED_BLOCK_IF : UNTERMINATED_WHILE);
  }
  // The messages below must not carry the line of the last open block.
  DRIVER.RELATED_LINE = 0;
  for (const ASSIGN_VARIABLE_NODE* node = STMT.ASSIGN_VARIABLE_LIST; node; node = node->NEXT) {
    if (node->FLAGS != 0) continue;
    // The lines were recorded newest first; they are reported in order.
    std::vector<std::int32_t> lines;
    for (const ASSIGN_LINE_NODE* line = node->LINES; line; line = line->NEXT) lines.push_back(line->LINE);
    DRIVER.CURRENT_SYMBOL = node->VARIABLE;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(*line);
      REPORT_ERROR(REFERENCED_AS_LABEL);
    }
    REPORT_ERROR(NOT_ASSIGNED);
  }
}

}  // namespace korvo
