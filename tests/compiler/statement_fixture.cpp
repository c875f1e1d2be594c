#include "statement_fixture.h"

#include <cctype>
#include <set>
#include <sstream>

#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/stmt/statement_compilers.h"
#include "faked_compilers.h"

namespace compiler_test {

using namespace korvo;

namespace {

// Questions and name spellings are answered without being recorded.
const std::set<std::string, std::less<>> QUIET = {
    "DO_LOOP_OPEN",     "BLOCK_OPEN",          "INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK",
    "UNIT_NAME_ENTRY",  "FUNCTION_RESULT_VARIABLE", "UNIT_COMMON_BLOCKS",
    "EXTERNAL_NAME_TEXT", "EXTERNAL_NAME_LOWER", "EXTERN_SYMBOL_FROM_TEXT", "IS_ACTIVE_DO_VARIABLE"};

// The statement's text from the cursor on.
std::string rest_of_statement() {
  std::string text;
  // Tokens count from 1 and the last one is included, so a cursor at TOKEN_COUNT + 1 gives an
  // empty text.
  for (std::int32_t t = DRIVER.TOKEN_CURSOR; t <= DRIVER.TOKEN_COUNT; ++t) text += TOKEN_CHARACTER(TOKEN_BUFFER[t]);
  return text;
}

bool statement_holds(std::string_view word) {
  std::string text;
  // The search starts at the first token whatever the cursor says, so BAD is found even in a part
  // that has already been read.
  for (std::int32_t t = 1; t <= DRIVER.TOKEN_COUNT; ++t) text += TOKEN_CHARACTER(TOKEN_BUFFER[t]);
  return text.find(word) != std::string::npos;
}

// A statement compiler that reads the whole statement. A statement that
// holds BAD leaves message 32 to report.
void read_whole_statement() {
  if (statement_holds("BAD")) DRIVER.PENDING_MESSAGE = 32;
  // One past the last token means that the statement is used up. The cursor moves even when a
  // message is pending.
  DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT + 1;
}

void unit_header() {
  std::int32_t code = DRIVER.STATEMENT_CODE;
  if (code == 130 || code == 131 || code == 133) DRIVER.MAIN_UNIT_FLAG = 0;
  if (code == 132) {
    DRIVER.MAIN_UNIT_FLAG = 0;
    DRIVER.BLOCK_DATA_FLAG = 1;
  }
  read_whole_statement();
}

void type_statement() {
  // The cursor stays on FUNCTION and only the code changes, which leaves the rest of the statement
  // to be compiled as a unit header.
  if (rest_of_statement().starts_with("FUNCTION")) DRIVER.STATEMENT_CODE = 130;
  else read_whole_statement();
}

// INTERNALPROCEDURE P, Q: INTEGER*4 names of usage 14 in the frame.
void external_list() {
  std::int32_t slot = 16;
  // Only code 271 defines names; the other lists are just read. LOOKUP_NAME has to leave the
  // cursor behind the name. For "P, Q" the frame addresses are 16 and 20.
  while (DRIVER.STATEMENT_CODE == 271 && IS_LETTER_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR])) {
    LOOKUP_NAME();
    DRIVER.CURRENT_SYMBOL->H3 = INTERNAL_PROCEDURE_USAGE | I4TYPE << TYPE_SHIFT;
    DRIVER.CURRENT_SYMBOL->ADDRESS = static_cast<std::uint32_t>(slot);
    slot += 4;
    if (TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] == ',') ++DRIVER.TOKEN_CURSOR;
  }
  read_whole_statement();
}

SYMBOL_ENTRY* label_entry(std::int32_t number) {
  // The number is passed in the constant accumulator and the entry comes back as the current
  // symbol, so a call overwrites both.
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
  FIND_LABEL_ENTRY();
  return DRIVER.CURRENT_SYMBOL;
}

// IF (e) s: the dependent statement s is left to the dispatch, with the
// label to place behind it; IF (e) l1, l2, l3 and IF (e) THEN are compiled.
void block_control() {
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  if (DRIVER.STATEMENT_CODE != 339 || TOKEN_BUFFER[cursor] != '(') {
    read_whole_statement();
    return;
  }
  // Finds the bracket that closes the condition: for "((A))" the depth runs 1, 2, 2, 1, 0, and the
  // loop stops on the last one.
  for (std::int32_t depth = 0;; ++cursor) {
    depth += TOKEN_BUFFER[cursor] == '(' ? 1 : TOKEN_BUFFER[cursor] == ')' ? -1 : 0;
    if (depth == 0) break;
  }
  ++cursor;
  if (IS_DIGIT_TOKEN(TOKEN_BUFFER[cursor])) DRIVER.ARITHMETIC_IF_FLAG = 1;
  if (IS_DIGIT_TOKEN(TOKEN_BUFFER[cursor]) || rest_of_statement() == "THEN") {
    read_whole_statement();
    return;
  }
  // The cursor is left at the dependent statement, and the label set here tells the dispatch that
  // one follows.
  NEW_FORWARD_LABEL();
  DRIVER.LOGICAL_IF_LABEL = DRIVER.CURRENT_SYMBOL;
}

// DO 10 ...: label 10 ends the loop.
void do_statement() {
  if (IS_DIGIT_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR])) {
    READ_LABEL_REFERENCE();
    // The mark is added to the label's other bits and stays until the fake of CLOSE_LABELLED_DO
    // takes it off.
    DRIVER.CURRENT_SYMBOL->H3 |= LABEL_ENDS_DO_LOOP;
  }
  read_whole_statement();
}

// GO TO 10, and PRINT 10 with a format label.
void go_to() {
  if (IS_DIGIT_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR])) READ_LABEL_REFERENCE();
  read_whole_statement();
  DRIVER.PREVIOUS_WAS_JUMP = 1;
}

void input_output() {
  if (IS_DIGIT_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR])) {
    // The flag covers just this one reference. Left on, it would make the next label look like a
    // format label too.
    DRIVER.FORMAT_LABEL_EXPECTED = 1;
    READ_LABEL_REFERENCE();
    DRIVER.FORMAT_LABEL_EXPECTED = 0;
  }
  read_whole_statement();
}

// CIF ( .TRUE. ) or ( .FALSE. ); anything else is not constant (248).
void constant_expression() {
  Word token = TOKEN_BUFFER[DRIVER.TOKEN_CURSOR];
  if (token != TRUE_TOKEN && token != FALSE_TOKEN) {
    DRIVER.PENDING_MESSAGE = 248;
    return;
  }
  EXPR.CONSTANT_ACCUMULATOR.TYPE = L4TYPE;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = token == TRUE_TOKEN;
  // Only the constant is consumed, so the closing bracket remains for the caller. On 248 the
  // cursor does not move at all.
  ++DRIVER.TOKEN_CURSOR;
}

}  // namespace

void StatementTest::SetUp() {
  EmitTest::SetUp();
  FAKED_COMPILERS = true;
  // The traces that compile returns hold messages in the brief form with numbers, so both options
  // are set for every test.
  OPTIONS.brief = 1;
  OPTIONS.error_numbers = 1;
  answers.clear();
  for (const char* routine :
       {"COMPILE_IMPLICIT", "COMPILE_PARAMETER", "COMPILE_EQUIVALENCE", "COMPILE_SAVE", "COMPILE_PURE",
        "COMPILE_NAMELIST", "COMPILE_CALL", "COMPILE_DATA", "COMPILE_ASSIGN", "COMPILE_TYPED_HEADER"})
    fakes[routine] = read_whole_statement;
  fakes["COMPILE_UNIT_HEADER"] = unit_header;
  fakes["COMPILE_TYPE_STATEMENT"] = type_statement;
  fakes["COMPILE_EXTERNAL_LIST"] = external_list;
  fakes["COMPILE_BLOCK_CONTROL"] = block_control;
  fakes["COMPILE_DO"] = do_statement;
  fakes["PARSE_CONSTANT_EXPR"] = constant_expression;
  // Unlike the other readers, this one leaves the cursor on the last token and not behind it.
  fakes["COMPILE_FORMAT"] = [] { DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT; };
  fakes["CLOSE_LABELLED_DO"] = [] { DRIVER.CURRENT_STATEMENT_LABEL->H3 &= ~LABEL_ENDS_DO_LOOP; };
  fakes["ZGOTO"] = go_to;
  fakes["COMPILE_IO_STATEMENT"] = input_output;
  fakes["COMPILE_STOP_PAUSE"] = [] {
    // A statement that depends on a logical IF may be skipped, so the code after it can still be
    // reached and the jump flag stays off.
    if (DRIVER.STATEMENT_CODE == 338 && !DRIVER.LOGICAL_IF_LABEL) DRIVER.PREVIOUS_WAS_JUMP = 1;
    read_whole_statement();
  };
  // The real one compiles the held statements; here they are listed.
  fakes["END_OF_SPECIFICATIONS"] = [this] {
    DRIVER.SPEC_PART_OPEN = 0;
    DRIVER.UNIT_RETURN_LABEL = label_entry(RETURN_LABEL);
    DRIVER.UNIT_ALTERNATE_RETURN_LABEL = label_entry(ALTERNATE_RETURN_LABEL);
    // The trace shows each held statement's code and line, which lets a test check what was put
    // off and in which order.
    for (const HeldStatement& held : DRIVER.HELD_STATEMENT_LIST)
      trace_.push_back("held " + std::to_string(held.CODE) + " of line " + std::to_string(held.LINE));
    DRIVER.HELD_STATEMENT_LIST.clear();
  };
  STAND_IN_WATCHER = [this](std::string_view call) -> Word {
    // A call is recorded with its arguments, but fakes and answers are found by the name before
    // the bracket. Without a bracket the whole text is the name.
    std::string routine(call.substr(0, call.find('(')));
    if (!QUIET.contains(routine)) {
      note_console();
      trace_.emplace_back(call);
    }
    if (auto fake = fakes.find(routine); fake != fakes.end()) fake->second();
    // The answer is looked up after the fake has run, so a fake can set it. A quiet routine skips
    // only the recording.
    auto answer = answers.find(routine);
    return answer == answers.end() ? 0 : answer->second;
  };
}

void StatementTest::TearDown() {
  STAND_IN_WATCHER = nullptr;
  FAKED_COMPILERS = false;
  EmitTest::TearDown();
}

std::string StatementTest::source(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    std::string label = line.substr(0, digits);
    std::string statement = line.substr(digits);
    if (!statement.empty() && statement[0] == ' ') statement.erase(0, 1);
    // The label is padded to six columns so that the statement starts in column 7: "10 CONTINUE"
    // becomes "10", four blanks and "CONTINUE".
    text += label + std::string(6 - label.size(), ' ') + statement + "\n";
  }
  return text;
}

void StatementTest::note_console() {
  // The console hands out only what was written since it was last read, so no message enters the
  // trace twice.
  std::istringstream lines(console());
  for (std::string line; std::getline(lines, line);) trace_.push_back(line);
}

std::vector<std::string> StatementTest::compile(const std::vector<std::string>& lines) {
  trace_.clear();
  // A test may compile more than once, so the end-of-file, buffered-line and line-number state of
  // the previous source is cleared before the new one is opened.
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  DRIVER.SOURCE_LINE_NUMBER = 0;
  open_source("unit.for", source(lines));
  START_PROGRAM_UNIT(false);
  // The marker goes in before the remaining console text, so messages printed since the last
  // recorded call appear after "(ended fatally)".
  if (ends_fatally(COMPILE_STATEMENTS)) trace_.push_back("(ended fatally)");
  note_console();
  return trace_;
}

}  // namespace compiler_test
