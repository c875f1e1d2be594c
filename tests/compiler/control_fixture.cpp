#include "control_fixture.h"

#include <cstdio>
#include <sstream>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/statement_compilers.h"
#include "faked_compilers.h"
#include "faked_control_compilers.h"
#include "platform/files.h"
#include "statement_fixture.h"

// The code generator itself, past the test program's watch of it
// (faked_code_generator.cpp).
extern "C" void __real__ZN5korvo18GENERATE_TREE_CODEEv();

namespace compiler_test {

using namespace korvo;

namespace {

// The number goes in through the constant accumulator and the entry comes back in
// DRIVER.CURRENT_SYMBOL, so a call overwrites both globals.
SYMBOL_ENTRY* label_entry(std::int32_t number) {
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
  FIND_LABEL_ENTRY();
  return DRIVER.CURRENT_SYMBOL;
}

std::string label_name(const SYMBOL_ENTRY* label) {
  return label ? "Label " + std::to_string(static_cast<std::int32_t>(label->NAME)) : "none";
}

// What the declarations' PARSE_TYPE_SPEC reads after a type keyword: the
// type (high half) and the length of INTEGER, INTEGER*2, REAL*8 and the like.
Word type_with_length() {
  // The order follows the statement codes from 257 up: 257 gives I4TYPE, 258 gives R4TYPE and 262
  // gives CHTYPE.
  constexpr std::uint32_t FAMILIES[] = {I4TYPE, R4TYPE, R8TYPE, C8TYPE, L4TYPE, CHTYPE};
  const std::int32_t family = DRIVER.STATEMENT_CODE - 257;
  if (family < 0 || family > 5) {
    DRIVER.PENDING_MESSAGE = 21;
    return 0;
  }
  std::uint32_t type = FAMILIES[family];
  std::int32_t length = TYPE_SIZE[type];
  // Exactly one digit is read after the asterisk, and the cursor moves past both tokens. INTEGER*2
  // thus turns I4TYPE into I2TYPE and returns I2TYPE << 16 | 2; without an asterisk the length is
  // the type's own size.
  if (TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] == ARITHMETIC_CLASS + '*') {
    length = TOKEN_CHARACTER(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR + 1]) - '0';
    DRIVER.TOKEN_CURSOR += 2;
    if (type == I4TYPE) type = length == 2 ? I2TYPE : length == 1 ? I1TYPE : I4TYPE;
    if (type == R4TYPE && length == 8) type = R8TYPE;
  }
  return static_cast<Word>(type) << 16 | length;
}

}  // namespace

void ControlTest::SetUp() {
  CodegenTest::SetUp();
  REAL_CONTROL_COMPILERS = true;
  // The unit's header, declarations and end are watched, not compiled:
  // the traces hold only the control statements' own code.
  FAKED_COMPILERS = true;
  OPTIONS.brief = 1;
  OPTIONS.error_numbers = 1;
  OPTIONS.explist = 1;
  // A call arrives as text with its arguments, and the part before the parenthesis picks the
  // branch. The value returned is what the faked routine answers: the test's entry in answers, or
  // 0 when there is none.
  STAND_IN_WATCHER = [this](std::string_view call) -> Word {
    const std::string routine(call.substr(0, call.find('(')));
    if (routine == "GENERATE_TREE_CODE" && real_code_generator) {
      // The __real_ symbol goes round the watch that led here; the plain name would enter it
      // again.
      __real__ZN5korvo18GENERATE_TREE_CODEEv();
    } else if (routine == "GENERATE_TREE_CODE") {
      generate();
    } else if (routine == "END_OF_SPECIFICATIONS") {
      DRIVER.SPEC_PART_OPEN = 0;
      DRIVER.UNIT_RETURN_LABEL = label_entry(RETURN_LABEL);
      DRIVER.UNIT_ALTERNATE_RETURN_LABEL = label_entry(ALTERNATE_RETURN_LABEL);
      EMIT.REGISTER_INDIRECT_ENTRY = special_entry("ABS#");
      EMIT.HERE_SYMBOL = special_entry("*");
    } else if (routine == "END_OF_UNIT") {
      // The report writes its messages to the listing, so the second drain puts them ahead of END.
      take_listing();
      REPORT_UNTERMINATED_CONTROL();
      take_listing();
      trace_.emplace_back("END");
    } else if (routine == "COMPILE_FORMAT") {
      // Moving the cursor to the end makes the FORMAT text count as read, so no trailing
      // characters are reported.
      DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT;
    } else if (routine == "PARSE_TYPE_SPEC") {
      return type_with_length();
    } else {
      take_listing();
      trace_.emplace_back(call);
    }
    auto answer = answers.find(routine);
    return answer == answers.end() ? 0 : answer->second;
  };
}

void ControlTest::TearDown() {
  // The watcher holds a pointer to this fixture, so it must be gone before the fixture is.
  STAND_IN_WATCHER = nullptr;
  REAL_CONTROL_COMPILERS = false;
  FAKED_COMPILERS = false;
  CodegenTest::TearDown();
}

// Nothing reaches the symbol table yet. The list is kept and entered anew for each unit compiled,
// so one declaration serves all rows of a check().
void ControlTest::declare_name(const std::string& name, std::uint32_t h3, std::uint32_t h3a,
                               std::int32_t length) {
  declarations_.push_back({name, h3, h3a, length});
}

void ControlTest::declare_all() {
  for (const Declaration& declared : declarations_) {
    load_statement(declared.name);
    LOOKUP_NAME();
    SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
    name.H3 = declared.h3;
    // H3 is replaced whole, while the H3A flags are added to those that the lookup left.
    name.H3A |= declared.h3a | H3A_SET;
    const std::uint32_t type = SYMBOL_TYPE(name);
    // The declared length counts for CHARACTER only; other types take their size from the table.
    name.CHLEN = type == CHTYPE ? declared.length : TYPE_SIZE[type];
  }
}

std::vector<std::string> ControlTest::compile(const std::vector<std::string>& lines) {
  trace_.clear();
  // Both calls discard output left from earlier work, which would otherwise open this unit's
  // trace.
  listing();
  console();
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  DRIVER.SOURCE_LINE_NUMBER = 0;
  // A line that begins with "&" continues the statement before it.
  std::string text = StatementTest::source(lines);
  // Taking out one blank moves the "&" from column 7 to column 6, the continuation column of
  // fixed-form source. The first line has no newline before it and is handled separately below.
  for (std::size_t at = text.find("\n      &"); at != std::string::npos; at = text.find("\n      &", at))
    text.erase(at + 1, 1);
  if (text.rfind("      &", 0) == 0) text.erase(0, 1);
  open_source("unit.for", text);
  START_PROGRAM_UNIT(false);
  CODEGEN.OPTIMISATION_PASS = optimisation_pass;
  // The names go in once the unit has been started and before its first statement is read.
  declare_all();
  if (ends_fatally(COMPILE_STATEMENTS)) trace_.emplace_back("(ended fatally)");
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
  take_listing();
  return trace_;
}

std::vector<std::string> ControlTest::take_trace() {
  take_listing();
  std::vector<std::string> trace = std::move(trace_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  trace_.clear();
  return trace;
}

SYMBOL_ENTRY& ControlTest::entry(std::string_view name) { return symbol(name); }

std::string ControlTest::code_bytes() {
  std::string text;
  for (std::int32_t i = 0; i < EMIT.CODE_BUFFER.LOCATION; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", code_image[static_cast<std::size_t>(i)]);
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

void ControlTest::check(std::initializer_list<Case> cases) {
  // A mismatch does not stop the loop, and the unit's first line labels the failure. A row
  // therefore needs at least one source line.
  for (const Case& unit : cases) {
    SCOPED_TRACE(unit.source.front());
    EXPECT_EQ(compile(unit.source), unit.trace);
  }
}

void ControlTest::take_listing() {
  std::string raw = listing();
  if (getenv("DUMP_LISTING")) fprintf(stderr, "%s", raw.c_str());
  std::istringstream lines(raw);
  for (std::string line; std::getline(lines, line);) {
    // Instruction lines and generated labels are indented; messages stand
    // in their brief form, each after the statement that it is about.
    if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0 || line.rfind("COMMENT", 0) == 0) {
      trace_.push_back(line);
      continue;
    }
    // Less deeply indented lines are dropped, among them those of the source's own labels, so "10
    // CONTINUE" leaves no entry.
    if (line.rfind("          ", 0) != 0) continue;
    const std::string compacted = compact_line(line);
    if (!compacted.empty()) trace_.push_back(compacted);
  }
  console();
}

void ControlTest::generate() {
  // Older listing text is moved out first, so that the listing() call below returns the printed
  // tree alone.
  take_listing();
  CodegenRequest& request = CODEGEN.CODEGEN_REQUEST;
  Word* root = EXPR.EXPRESSION_ROOT;
  std::string tree = "-";
  if (root) {
    // The root is a bare two-word operand, so it is wrapped in a one-operand record for
    // PRINT_TREE. The wrapper's prefix and closing parenthesis are then cut off again: "Multiple
    // record:-(L)" becomes "L".
    Word* holder = MAKE_TREE_RECORD(NO_TYPE, MULTIPLE_RECORD, 1);
    SET_OPERAND(OPERAND(holder, 1), root[0], root[1]);
    PRINT_TREE(holder);
    tree = compact(listing());
    const std::string prefix = "Multiple record:-(";
    if (tree.rfind(prefix, 0) == 0) tree = tree.substr(prefix.size(), tree.size() - prefix.size() - 1);
  }
  request.RETURNED_LABEL = nullptr;
  SYMBOL_ENTRY* label = TAKE_JUMP_LABEL(request);
  std::string text;
  if (request.ARITHMETIC_IF) {
    text = "arithmetic IF " + tree;
    for (SYMBOL_ENTRY* target : request.ARITHMETIC_IF_LABELS) text += ", " + label_name(target);
  } else if (request.JUMP_MODE) {
    // The low bit of JUMP_SENSE set means a jump on false: IF (L) X = 1 gives "unless L", IF (L)
    // GO TO 10 gives "if L".
    text = "jump to " + label_name(label) + (request.JUMP_SENSE & 1 ? " unless " : " if ") + tree;
  } else {
    text = "code " + tree;
  }
  // A value is claimed to be in EAX although no code was emitted for it, which is why a computed
  // GO TO goes on with CMP EAX%. Jumps leave no result.
  CODEGEN.RESULT_REGISTER = request.JUMP_MODE || request.ARITHMETIC_IF ? 0 : EAX;
  trace_.push_back("{" + text + "}");
}

}  // namespace compiler_test
