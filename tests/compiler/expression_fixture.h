// Expressions read from source text and parsed, with the tree printer's
// listing as the oracle. The printed tree is shown compactly: each record as
// its dump name, its type and its operands in brackets, an operand as its
// operator word (when not 0) and its value: a name, a constant with its type
// ("3/I4", "'AB'/CH"), or the record it leads to; a record that more than
// one operand leads to is numbered where it is first shown ("1=...") and
// referred to by number ("@1") afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler_fixture.h"

namespace compiler_test {

class ExpressionTest : public CompilerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A name of the unit: a local variable of a type (CHARACTER with its
  // length; -1 for a length (*)), marked as declared.
  korvo::SYMBOL_ENTRY& declare(std::string_view name, std::uint32_t type, std::int32_t length = 0);
  // An array with constant bounds (lower, upper) for each dimension.
  korvo::SYMBOL_ENTRY& declare_array(std::string_view name, std::uint32_t type,
                                     std::initializer_list<std::pair<std::int32_t, std::int32_t>> bounds,
                                     std::int32_t length = 0);
  // The entry of a name of the unit.
  korvo::SYMBOL_ENTRY& symbol(std::string_view name);
  // A named INTEGER*4 constant.
  korvo::SYMBOL_ENTRY& declare_parameter(std::string_view name, std::int32_t value);
  // An intrinsic function name.
  korvo::SYMBOL_ENTRY& declare_intrinsic(std::string_view name);

  // Reads the statement (from column 7) into the token buffer.
  void read(std::string_view statement);
  // Reads and parses the statement; answers the compact tree of the root,
  // or "" when none.
  std::string parse(std::string_view statement);
  // A table of statements with their compact trees ("" when the parse
  // fails) and the messages they give.
  struct Row {
    const char* source;
    const char* tree;
    const char* messages = "";
  };
  void check(std::initializer_list<Row> rows);
  // The same through COMPILE_EXPRESSION.
  std::string compile(std::string_view statement);
  // The listing written since the last call.
  std::string listing();
  // The compact form of the tree printed last in the listing.
  static std::string compact(const std::string& printed);

 private:
  std::size_t listing_seen_ = 0;
};

}  // namespace compiler_test
