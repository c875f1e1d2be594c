// Program units compiled through the statement loop, the real statement
// compilers and the real code generator.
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

  // Compiles the lines as one source file from the start of a unit (a line
  // that begins with digits has them as its label); answers the messages in
  // their brief form with their numbers, and the units' summary lines.
  std::vector<std::string> compile(const std::vector<std::string>& lines);
  // The same for a source text written out in its columns (continuation
  // lines included).
  std::vector<std::string> compile_source(const std::string& text);
  // The instructions listed since the last call, each as its mnemonic,
  // operands and comment with the columns' blanks folded, and the notes
  // "Locking register R" of the loop optimiser.
  std::vector<std::string> code();
  // The name entry of the unit that has this name.
  korvo::SYMBOL_ENTRY* name(const std::string& text);
  // The names of the object's defined symbols of routines and COMMON
  // blocks (storage classes 2, 101, 10 and 102), in order.
  std::vector<std::string> symbols();
  // The first defined symbol of that name.
  korvo::COFF_SYMBOL* symbol(const std::string& text);

 private:
  std::size_t listed_ = 0;
};

}  // namespace compiler_test
