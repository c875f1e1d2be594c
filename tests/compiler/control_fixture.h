// Program units compiled through the statement loop with the compilers of
// the control statements, DO loops, CALL and EXTERNAL running, and the code
// generator watched: what a statement asks of GENERATE_TREE_CODE stands in
// the trace as "{request tree}" (the tree compacted as in the expression
// tests), in order with the code listing's lines, the placed labels and the
// messages. The unit starts with the names that the test declares, and its
// END reports what is left open.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codegen_fixture.h"

namespace compiler_test {

class ControlTest : public CodegenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A name of the unit, declared before its first statement: its usage
  // and type (H3) and flags (H3A); a CHARACTER name's length.
  void declare_name(const std::string& name, std::uint32_t h3, std::uint32_t h3a = 0,
                    std::int32_t length = 0);
  // Compiles the lines as one unit (a line that begins with digits has them
  // as its label, one that begins with "&" continues the statement before it,
  // every other starts in column 7); answers the trace.
  std::vector<std::string> compile(const std::vector<std::string>& lines);
  // The trace of what was compiled since the last compile or call.
  std::vector<std::string> take_trace();
  // The code bytes of the unit, as "01 c8 ...".
  std::string code_bytes();
  // The entry of a name after the compilation.
  korvo::SYMBOL_ENTRY& entry(std::string_view name);
  // Units and the traces they must give, one row each.
  struct Case {
    std::vector<std::string> source;
    std::vector<std::string> trace;
  };
  void check(std::initializer_list<Case> cases);

  // The pass of an optimised unit that the units are compiled in (0: none).
  std::int32_t optimisation_pass = 0;

  // The code generator runs for real instead of standing in the trace as
  // the request and tree it was given.
  bool real_code_generator = false;

  // What the stand-ins that a test looks at answer, by routine.
  std::map<std::string, korvo::Word> answers;

 private:
  struct Declaration {
    std::string name;
    std::uint32_t h3;
    std::uint32_t h3a;
    std::int32_t length;
  };
  void declare_all();
  void take_listing();
  void generate();
  std::vector<Declaration> declarations_;
  std::vector<std::string> trace_;
};

}  // namespace compiler_test
