// The input/output list of READ, WRITE, PRINT, ENCODE and DECODE, compiled
// after the initiation call: one call of a transfer routine per item, with
// implied-DO lists compiled as DO loops around the calls of their items,
// and at the end, for the forms that need one, a completion call without
// arguments.
//
// A transfer routine's name is made of the item's type (I1 I2 I4 R4 D8 C8
// CD L1 L2 L4 CH), the direction (@R, @W) and the form (SF: formatted or
// list-directed, sequential or direct), as in I4@RSF; it takes the item and
// its element count (CHARACTER items with their length). Unformatted items
// all go to XSUX@, which also takes the element size.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/io_statements.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::int32_t INVALID_IMPLIED_DO = 88;
constexpr std::int32_t DO_VARIABLE_IN_USE = 152;
constexpr std::int32_t INCOMPLETE_LIST = 184;
constexpr std::int32_t INVALID_LIST = 205;
constexpr std::int32_t REDUNDANT_BRACKETS = 240;
constexpr std::int32_t ASSUMED_SIZE_IN_LIST = 287;
constexpr std::int32_t FUNCTION_IN_READ = 342;

constexpr std::int32_t IMPLIED_DO_MODE = 1;
constexpr std::int32_t DO_TOKEN_ROOM = 100;  // tokens that the DO compiler may append to the control's copy
constexpr std::int32_t TOKENS_FULL = 10;      // "*FCompiler stack overflow - routine is too complex"

// By type code.
constexpr std::array<std::string_view, 12> TYPE_PAIRS = {"",   "I1", "I2", "I4", "R4", "D8",
                                                         "C8", "CD", "L1", "L2", "L4", "CH"};
// By ROUTINE_INDEX less 1, modulo 5.
constexpr std::array<std::string_view, 5> FORM_PAIRS = {"SU", "SF", "DU", "DF", "XX"};
// The completion routine by ROUTINE_INDEX; none for the unformatted and
// direct reads and for NAMELIST.
constexpr std::array<std::string_view, 11> COMPLETION_ROUTINES = {"", "", "WSF2@", "", "", "", "WSU2@",
                                                                 "WSF2@", "WDU2@", "", ""};
constexpr std::string_view UNFORMATTED_TRANSFER = "XSUX@";
// The element size that XSUX@ takes, by type code: -1 for the one-byte
// integers and logicals, 1 for CHARACTER (whose length follows).
constexpr std::array<std::int32_t, 12> UNFORMATTED_SIZES = {0, -1, 2, 4, 4, 8, 8, 16, -1, 2, 4, 1};

bool unformatted(std::int32_t routine) {
  return routine == FIRST_READ_ROUTINE || routine == FIRST_READ_ROUTINE + 2 || routine == FIRST_WRITE_ROUTINE ||
         routine == FIRST_WRITE_ROUTINE + 2;
}

std::string transfer_name(std::int32_t routine, std::uint32_t type) {
  if (unformatted(routine)) return std::string(UNFORMATTED_TRANSFER);
  std::string name(TYPE_PAIRS[type < TYPE_PAIRS.size() ? type : 0]);
  name += routine < FIRST_WRITE_ROUTINE ? "@R" : "@W";
  name += FORM_PAIRS[static_cast<std::size_t>((routine - 1) % 5)];
  return name;
}

// A variable that an item may name: a local, dummy argument or COMMON
// member, or a function's result.
bool item_variable(const SYMBOL_ENTRY& entry) {
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  if (usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE || usage == COMMON_USAGE) return true;
  return (usage == PROGRAM_UNIT_USAGE || usage == ENTRY_POINT_USAGE) && SYMBOL_TYPE(entry) != NO_TYPE;
}

// An open implied-DO loop: its terminal label and where the list goes on
// behind its ")".
struct ImpliedLoop {
  SYMBOL_ENTRY* label;
  std::int32_t after;
};

class ListCompiler {
 public:
  ListCompiler() : input_(is_input()), statement_count_(DRIVER.TOKEN_COUNT) {}
  void compile();

 private:
  static bool is_input() {
    const IoStatement& io = STMT.IO;
    return io.CODE == READ_CODE || io.CODE == SHORT_READ_CODE || io.CODE == DECODE_CODE;
  }
  bool fail(std::int32_t message) {
    if (message > 0) REPORT_ERROR(message);
    failed_ = true;
    return false;
  }
  bool fail_for(SYMBOL_ENTRY* entry, std::int32_t message) {
    DRIVER.CURRENT_SYMBOL = entry;
    return fail(message);
  }

  bool bracketed_item();
  bool open_implied_loop(std::int32_t close, std::int32_t equals);
  void close_implied_loop();
  bool item();
  bool item_call();
  bool simple_name(SYMBOL_ENTRY& entry, Word* transfer);
  bool expression_item(Word* transfer);
  void transfer_call(Word* transfer);
  bool after_item();

  bool input_;
  std::int32_t statement_count_;  // the statement's last token
  bool failed_ = false;
  std::vector<ImpliedLoop> loops_;
};

// "(" starts an implied DO when an "=" stands at its own bracket level;
// otherwise the brackets belong to an expression.
bool ListCompiler::bracketed_item() {
  std::int32_t depth = 0;
  bool quoted = false;
  bool deeper_equals = false;
  std::int32_t equals = 0;
  std::int32_t commas = 0;
  std::int32_t position = DRIVER.TOKEN_CURSOR;
  for (;; ++position) {
    const Word token = TOKEN_BUFFER[position];
    if (token == END_TOKEN) return fail(INVALID_IMPLIED_DO);
    if (token == QUOTE_TOKEN) quoted = !quoted;
    if (quoted) continue;
    if (token == '(') {
      ++depth;
    } else if (token == ')') {
      if (--depth == 0) break;
    } else if (token == '=') {
      if (depth == 1) {
        equals = position;
        commas = 0;
      } else {
        deeper_equals = true;
      }
    } else if (token == ',' && depth == 1) {
      ++commas;
    }
  }
  if (equals == 0) {
    if (deeper_equals) return fail(REDUNDANT_BRACKETS);
    return item();
  }
  if (commas < 1 || commas > 2) return fail(INVALID_IMPLIED_DO);
  return open_implied_loop(position, equals);
}

// (list, v = e1, e2[, e3]): the "," before v becomes the end of the inner
// list; the DO compiler opens the loop on a copy of "v = e1, e2[, e3]" in
// the token buffer behind the statement, where it may append tokens of its
// own behind the copy. The copy is done with once the loop is open.
bool ListCompiler::open_implied_loop(std::int32_t close, std::int32_t equals) {
  std::int32_t variable = equals;
  while (variable > DRIVER.TOKEN_CURSOR + 1 &&
         (IS_LETTER_TOKEN(TOKEN_BUFFER[variable - 1]) || IS_DIGIT_TOKEN(TOKEN_BUFFER[variable - 1])))
    --variable;
  if (variable == equals || !IS_LETTER_TOKEN(TOKEN_BUFFER[variable]) || TOKEN_BUFFER[variable - 1] != ',')
    return fail(INVALID_IMPLIED_DO);
  TOKEN_BUFFER[variable - 1] = END_TOKEN;

  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  loops_.push_back({label, close + 1});
  const std::int32_t list_start = DRIVER.TOKEN_CURSOR + 1;
  const std::int32_t saved_count = DRIVER.TOKEN_COUNT;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t length = close - variable;
  const std::int32_t copy = statement_count_ + 2;
  if (copy + length + 1 + DO_TOKEN_ROOM >= TOKEN_BUFFER_SIZE) REPORT_FATAL(TOKENS_FULL);
  for (std::int32_t i = 0; i < length; ++i) TOKEN_BUFFER[copy + i] = TOKEN_BUFFER[variable + i];
  TOKEN_BUFFER[copy + length] = END_TOKEN;
  DRIVER.TOKEN_CURSOR = copy;
  DRIVER.TOKEN_COUNT = copy + length - 1;
  CHECK_STACK_ROOM();
  DRIVER.PENDING_MESSAGE = 0;
  DRIVER.CURRENT_SYMBOL = label;
  const std::int32_t depth = STMT.BLOCK_DEPTH;
  COMPILE_DO(IMPLIED_DO_MODE);
  // A loop that could not be opened leaves the block depth as it was and
  // has no record to close: closing it later would close the DO loop
  // around the statement instead.
  if (STMT.BLOCK_DEPTH == depth) loops_.pop_back();
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TOKEN_COUNT = saved_count;
  DRIVER.TOKEN_CURSOR = list_start;
  if (pending > 0) REPORT_ERROR(pending);
  DRIVER.PENDING_MESSAGE = 0;
  if (pending != 0) return fail(0);
  return true;
}

// At the end of an inner list: the loop's terminal label is placed behind
// its items and the loop closed there.
void ListCompiler::close_implied_loop() {
  const ImpliedLoop loop = loops_.back();
  loops_.pop_back();
  DRIVER.TOKEN_CURSOR = loop.after;
  DRIVER.CURRENT_STATEMENT_LABEL = loop.label;
  DRIVER.CURRENT_SYMBOL = loop.label;
  PLACE_OLD_LABEL();
  CLOSE_LABELLED_DO(0);  // closing the loop also leaves its block depth
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
}

// One item and its transfer call. Its records and constants are done with
// once the call is made, so that a long list needs no more room than one item.
bool ListCompiler::item() {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  Word* const tree_heap = DRIVER.TREE_HEAP_TOP;
  Word* const io_heap = DRIVER.IO_TREE_HEAP_TOP;
  const bool made = item_call();
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TREE_HEAP_TOP = tree_heap;
  DRIVER.IO_TREE_HEAP_TOP = io_heap;
  return made;
}

bool ListCompiler::item_call() {
  Word* transfer = NEW_IO_TREE_RECORD(4);
  VALUE_LINK(transfer) = 0;
  USE_COUNT(transfer) = 0;
  transfer[0] = HEADER(NO_TYPE, CALL_RECORD);
  for (std::int32_t i = 1; i <= 4; ++i) {
    OPERATOR_WORD(transfer, i) = 0;
    SET_OPERAND(OPERAND(transfer, i), 0, 0);
  }
  SET_OPERAND(OPERAND(transfer, 3), DESCRIPTOR(I4TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I4TYPE, 1));
  std::int32_t end_of_name = DRIVER.TOKEN_CURSOR;
  while (IS_LETTER_TOKEN(TOKEN_BUFFER[end_of_name]) || IS_DIGIT_TOKEN(TOKEN_BUFFER[end_of_name])) ++end_of_name;
  if (IS_LETTER_TOKEN(CURRENT_TOKEN()) && TOKEN_BUFFER[end_of_name] != QUOTE_TOKEN) {
    LOOKUP_NAME();
    SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
    const Word next = CURRENT_TOKEN();
    if ((next == ',' || next == ')' || next == END_TOKEN) && SYMBOL_USAGE(entry) != PARAMETER_USAGE) {
      if (!simple_name(entry, transfer)) return false;
      transfer_call(transfer);
      return true;
    }
    DRIVER.CURRENT_SYMBOL = &entry;
    EXPR.NAME_ALREADY_READ = 1;
  }
  if (!expression_item(transfer)) return false;
  transfer_call(transfer);
  return true;
}

bool ListCompiler::simple_name(SYMBOL_ENTRY& entry, Word* transfer) {
  entry.H3A |= H3A_USED;
  if (!item_variable(entry)) return fail(INVALID_LIST);
  if (input_) {
    if (IS_ACTIVE_DO_VARIABLE(entry)) return fail_for(&entry, DO_VARIABLE_IN_USE);
    entry.H3A |= H3A_SET;
    DRIVER.CURRENT_SYMBOL = &entry;
    if (OPTIONS.xref) RECORD_XREF_DEFINITION();
    if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(entry);
    if (DRIVER.CHECK_LEVEL >= 1) CHECK_ARGUMENT_ADDRESS(entry);
  }
  SET_OPERAND(OPERAND(transfer, 2), DESCRIPTOR(SYMBOL_TYPE(entry), NAME_OPERAND), WORD_OF(&entry));
  if (IS_ARRAY(entry) && !IO_ARRAY_COUNT(entry, OPERAND(transfer, 3))) return fail_for(&entry, ASSUMED_SIZE_IN_LIST);
  return true;
}

bool ListCompiler::expression_item(Word* transfer) {
  EXPR.IO_LIST_MODE = 1;
  EXPR.INPUT_ITEM_MODE = input_;
  DRIVER.PENDING_MESSAGE = 0;
  ZTREE();
  EXPR.IO_LIST_MODE = 0;
  EXPR.INPUT_ITEM_MODE = 0;
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  DRIVER.PENDING_MESSAGE = 0;
  const Word* root = EXPR.EXPRESSION_ROOT;
  if (pending != 0 || !root) return fail(pending > 0 ? pending : 0);
  if (STMT.IO.ROUTINE_INDEX < FIRST_WRITE_ROUTINE - 1) {
    const Word kind = OPERAND_KIND(root[0]);
    if (kind == FUNCTION_OPERAND && RECORD_KIND(RECORD_OF(root)) == CALL_RECORD)
      return fail_for(SYMBOL_OF(OPERAND(RECORD_OF(root), 1)), FUNCTION_IN_READ);
    if (kind != ARRAY_OPERAND && kind != SUBSTRING_OPERAND) return fail(INVALID_LIST);
  }
  SET_OPERAND(OPERAND(transfer, 2), root[0], root[1]);
  return true;
}

void ListCompiler::transfer_call(Word* transfer) {
  const std::int32_t routine = STMT.IO.ROUTINE_INDEX;
  const std::uint32_t type = OPERAND_TYPE(OPERAND(transfer, 2)[0]);
  std::int32_t operands = 3;
  if (unformatted(routine)) {
    SET_OPERAND(OPERAND(transfer, 4), DESCRIPTOR(I2TYPE, CONSTANT_OPERAND),
                ENTER_INTEGER_CONSTANT(I2TYPE, UNFORMATTED_SIZES[type < UNFORMATTED_SIZES.size() ? type : 0]));
    operands = 4;
  }
  SYMBOL_ENTRY* entry = RUNTIME_ROUTINE(transfer_name(routine, type));
  SET_OPERAND(OPERAND(transfer, 1), DESCRIPTOR(NO_TYPE, NAME_OPERAND), WORD_OF(entry));
  SET_OPERAND_COUNT(transfer, operands);
  GENERATE_IO_CALL(transfer);
}

// What may follow an item: "," and the next item, or the end of a list;
// the end of an inner list closes its loop.
bool ListCompiler::after_item() {
  for (;;) {
    const Word token = CURRENT_TOKEN();
    if (token == ',') {
      if (TOKEN_AFTER(1) == END_TOKEN) return fail(INCOMPLETE_LIST);
      ++DRIVER.TOKEN_CURSOR;
      return true;
    }
    if (token != END_TOKEN) return fail(INVALID_LIST);
    if (loops_.empty()) return true;
    close_implied_loop();
  }
}

void ListCompiler::compile() {
  while (!AT_STATEMENT_END()) {
    if (CURRENT_TOKEN() == '(') {
      const std::size_t open = loops_.size();
      if (!bracketed_item()) break;
      // An implied DO goes on with the first item of its inner list.
      if (loops_.size() > open && !AT_STATEMENT_END()) continue;
    } else if (!item()) {
      break;
    }
    if (!after_item()) break;
  }
  if (failed_) {
    // The loops that the list opened are closed again.
    while (!loops_.empty()) close_implied_loop();
    return;
  }
  const std::string_view completion = COMPLETION_ROUTINES[static_cast<std::size_t>(STMT.IO.ROUTINE_INDEX)];
  if (completion.empty()) return;
  SYMBOL_ENTRY* entry = RUNTIME_ROUTINE(completion);
  RESET_REGISTER_MODEL();
  if (CODEGEN.OPTIMISATION_PASS != 1) EMIT_CALL(entry);
}

}  // namespace

void COMPILE_IO_LIST() {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t saved_count = DRIVER.TOKEN_COUNT;
  ListCompiler list;
  list.compile();
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TOKEN_COUNT = saved_count;
}

}  // namespace korvo
