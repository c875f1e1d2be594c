// Program units compiled through the statement loop and the real statement
// compilers. The routines of other parts that are not built yet are watched:
// their calls are recorded, and the few that must hand something back (a
// literal, a register: EDX) are given it here.
#pragma once

#include <string>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"
#include "emit_fixture.h"

namespace compiler_test {

class UnitTest : public EmitTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Compiles the lines as one source file from the start of a unit (a line
  // that begins with digits has them as its label); answers the messages in
  // their brief form with their numbers, and the units' summary lines.
  std::vector<std::string> compile(const std::vector<std::string>& lines);
  // The instructions listed since the last call, each as its mnemonic,
  // operands and comment with the columns' blanks folded.
  std::vector<std::string> code();
  // The name entry of the unit that has this name.
  korvo::SYMBOL_ENTRY* name(const std::string& text);
  // The names of the object's defined symbols of routines and COMMON
  // blocks (storage classes 2, 101, 10 and 102), in order.
  std::vector<std::string> symbols();
  // The first defined symbol of that name.
  korvo::COFF_SYMBOL* symbol(const std::string& text);

  // Calls of routines that are not built yet, in order ("NAME(arguments)").
  std::vector<std::string> calls;
  // The literal that FIND_LITERAL answers.
  korvo::SYMBOL_ENTRY literal{};

 private:
  std::size_t listed_ = 0;
};

}  // namespace compiler_test
