/*
 * Compiles statements in a test and turns the listing they produce into one line of text to
 * compare. SetUp prepares the compiler state and must run first. After that, code() and
 * code_of_tokens() each compile one statement, keep its messages and let listed_code() filter and
 * join the instruction lines. The register model carries over from one statement to the next, so a
 * value still held in a register can change the code that follows.
 */
#include "codegen_fixture.h"

#include <sstream>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"

namespace compiler_test {

using namespace korvo;

SYMBOL_ENTRY* special_entry(const char* text) {
  LOOKUP_NAME_STRING(text);
  // The lookup hands back its result in this global, so it is read before another lookup can
  // replace it.
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  entry->H3 = LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_CODE_SECTION;
  entry->ADDRESS = 0;
  return entry;
}

std::string compact_line(const std::string& line) {
  std::string compacted;
  bool blank = false;
  for (char c : line) {
    if (c == ' ') {
      // A blank is only noted here and written before the next character, so "  MOV   EAX%,I "
      // becomes "MOV EAX%,I".
      blank = !compacted.empty();
      continue;
    }
    if (blank) compacted += ' ';
    blank = false;
    compacted += c;
  }
  return compacted;
}

void CodegenTest::SetUp() {
  ExpressionTest::SetUp();
  attach();
  OPTIONS.offset = 0;
  EMIT.CODE_LISTING_ON = 1;
  DRIVER.SPEC_PART_OPEN = 0;
  EMIT.REGISTER_INDIRECT_ENTRY = special_entry("ABS#");
  EMIT.HERE_SYMBOL = special_entry("*");
  RESET_CODEGEN_FOR_UNIT();
  RESET_REGISTER_MODEL();
}

std::string CodegenTest::code(std::string_view statement) {
  RELEASE_TEMPORARIES();
  CLEAR_CODEGEN_REQUEST();
  messages = compile(statement);
  return listed_code();
}

std::string CodegenTest::code_of_tokens() {
  RELEASE_TEMPORARIES();
  CLEAR_CODEGEN_REQUEST();
  DRIVER.TOKEN_CURSOR = 1;
  // The result is ignored: after a fatal end, the messages and any code already listed are still
  // collected.
  ends_fatally([] { COMPILE_EXPRESSION(); });
  messages = console();
  return listed_code();
}

std::string CodegenTest::listed_code() {
  std::istringstream lines(listing());
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    // Instruction lines are indented; the source line and its messages are not.
    if (line.rfind("          ", 0) != 0 && line.rfind("Un popping", 0) != 0) continue;
    std::string compacted = compact_line(line);
    if (compacted.empty()) continue;
    text += (text.empty() ? "" : "; ") + compacted;
  }
  return text;
}

std::string CodegenTest::code_of(std::initializer_list<std::string_view> statements) {
  std::string text;
  for (std::string_view statement : statements) text += (text.empty() ? "" : " | ") + code(statement);
  return text;
}

SYMBOL_ENTRY& CodegenTest::variable(std::string_view name, std::uint32_t type, std::int32_t length) {
  SYMBOL_ENTRY& entry = declare(name, type, length);
  entry.H3A |= 0x2;  // given a value: no warning when it is read
  return entry;
}

SYMBOL_ENTRY& CodegenTest::declare_dummy(std::string_view name, std::uint32_t type, std::uint32_t slot) {
  SYMBOL_ENTRY& entry = variable(name, type);
  // The old usage bits are cleared first, since OR alone would mix two usages.
  entry.H3 = (entry.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE | 0x100;
  entry.ADDRESS = slot;
  return entry;
}

void CodegenTest::check_code(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    // code() replaces messages, so it has to run before they are checked.
    EXPECT_EQ(code(row.source), row.code);
    EXPECT_EQ(messages, "");
  }
}

}  // namespace compiler_test
