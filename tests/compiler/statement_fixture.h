// Fixed-form program units compiled through the statement loop and the
// dispatch, with the statement compilers and the other routines that are not
// built yet watched: each call is recorded, in order with the messages, and
// a small fake does what the dispatch relies on of the real one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"
#include "compiler/emit/coff_records.h"
#include "emit_fixture.h"

namespace compiler_test {

class StatementTest : public EmitTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Compiles the lines as one source file from the start of a unit: a line
  // that begins with digits has them as its label, every other line starts
  // in column 7. Answers the calls and messages in order (messages in the
  // brief form with their numbers).
  std::vector<std::string> compile(const std::vector<std::string>& lines);
  // The fixed-form text of such lines.
  static std::string source(const std::vector<std::string>& lines);

  // What the fakes of queries answer, by routine (0 when not given).
  std::map<std::string, korvo::Word> answers;
  // Fakes by routine; a test may replace one.
  std::map<std::string, std::function<void()>> fakes;
  // The symbol that the fake of EXTERN_SYMBOL_FOR_ENTRY hands out, with
  // its auxiliary entry.

 private:
  void note_console();
  std::vector<std::string> trace_;
};

}  // namespace compiler_test
