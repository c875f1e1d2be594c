// Statements compiled through the expression parser and the tree code
// generator, with the code listing as the oracle: each instruction line
// compacted to its mnemonic and operands ("MOV EAX%,I"), lines joined by
// "; ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expression_fixture.h"

namespace compiler_test {

// A listing line with its runs of blanks folded to one and no blanks at its ends.
std::string compact_line(const std::string& line);
// The encoder's own entries ("ABS#", "*"), set up by name.
korvo::SYMBOL_ENTRY* special_entry(const char* text);

class CodegenTest : public ExpressionTest, public TestImages {
 protected:

  void SetUp() override;

  // The code of one statement (an assignment, or an expression under the
  // request the test has set); the messages it gave are in `messages`.
  std::string code(std::string_view statement);
  // The code of the statement in the token buffer (its cursor at 1).
  std::string code_of_tokens();
  // The code of several statements in turn, separated by " | ".
  std::string code_of(std::initializer_list<std::string_view> statements);
  // A local variable that has been given a value (CHARACTER with its length).
  korvo::SYMBOL_ENTRY& variable(std::string_view name, std::uint32_t type, std::int32_t length = 0);
  // A dummy argument of the unit, its address in the frame word at `slot`.
  korvo::SYMBOL_ENTRY& declare_dummy(std::string_view name, std::uint32_t type, std::uint32_t slot);
  // Statements with their code, one row each.
  struct Row {
    const char* source;
    const char* code;
  };
  void check_code(std::initializer_list<Row> rows);

  // The code lines of the listing written since the last call.
  std::string listed_code();

  std::string messages;
};

}  // namespace compiler_test
