// Statements of the input/output compilers, FORMAT, DATA and NAMELIST read
// from fixed-form text and compiled one by one in a unit whose names the
// test declares. The code generator and the DO-loop compiler are faked
// through linker wraps (tests/compiler/CMakeLists.txt): every call that
// would be generated is recorded in compact form instead, so that a test
// sees the calls of the run-time protocol themselves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "emit_fixture.h"

namespace compiler_test {

class IoTest : public EmitTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Names of the unit: a local of a type (CHARACTER with its length; -1
  // for a length (*)), an array with constant bounds, a PARAMETER.
  korvo::SYMBOL_ENTRY& local(std::string_view name, std::uint32_t type, std::int32_t length = 0);
  korvo::SYMBOL_ENTRY& array(std::string_view name, std::uint32_t type,
                             std::initializer_list<std::pair<std::int32_t, std::int32_t>> bounds,
                             std::int32_t length = 0);
  korvo::SYMBOL_ENTRY& parameter(std::string_view name, std::int32_t value);
  // A COMMON block of the unit with its members at their offsets.
  korvo::COMMON_BLOCK_RECORD& common(std::string_view name, std::int32_t length,
                                     std::initializer_list<korvo::SYMBOL_ENTRY*> members);
  // The entry of a name of the unit.
  korvo::SYMBOL_ENTRY& symbol(std::string_view name);

  // Reads one statement (its text from column 7; a label may be given as
  // "10 ..." at the start) and compiles it by its keyword. Answers the
  // messages it gave, in the brief form with their numbers.
  std::string compile(std::string_view statement);
  // The messages reported since the last call, one a line, without the
  // brief form's file and line.
  std::string messages();
  // The calls made since the last call of calls(): initiation and transfer
  // calls as "NAME(operand, ...)", implied DO loops as "DO(v=e1,e2)" and
  // "END DO", completion calls as "CALL NAME".
  std::vector<std::string> calls();

  // The 16-bit words of the code from `from`, skipping the 5-byte jump of
  // a format, as "217 0 1; ..." with one item per ";" (item lengths from
  // their header words).
  std::string format_words(std::int32_t from = 0);
  // Bytes of the data image, as "01 c8 ...".
  std::string data_bytes(std::int32_t from, std::int32_t count);
  // The relocations of the data section: "offset:symbol", in order.
  std::string data_relocations();
};

}  // namespace compiler_test
