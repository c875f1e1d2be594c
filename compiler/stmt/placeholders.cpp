// Stand-ins for the statement compilers until they are built. A routine
// whose job is to produce something reports that it is not built yet; one
// that only resets state does nothing; a question about state that does not
// exist yet answers as an empty state would.
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/stmt/neighbours.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {

void COMPILE_UNIT_HEADER() { STAND_IN("COMPILE_UNIT_HEADER"); }
void COMPILE_TYPED_HEADER() { STAND_IN("COMPILE_TYPED_HEADER"); }

void COMPILE_IMPLICIT(std::int32_t mode) {
  if (mode >= 0) {
    STAND_IN("COMPILE_IMPLICIT");
    return;
  }
  // A to H and O to Z are REAL (DOUBLE PRECISION under "dreal"), I to N
  // the default integer.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(letter - 'A')] =
        letter >= 'I' && letter <= 'N' ? DEFAULT_INTEGER_TYPE : OPTIONS.dreal ? R8TYPE : R4TYPE;
}

void COMPILE_PARAMETER() { STAND_IN("COMPILE_PARAMETER"); }
void COMPILE_TYPE_STATEMENT() { STAND_IN("COMPILE_TYPE_STATEMENT"); }
void PARSE_TYPE_SPEC(std::uint32_t& type, std::int32_t& length) {
  // A watching test answers the type (high half) and the length.
  const Word answer = STAND_IN("PARSE_TYPE_SPEC");
  type = static_cast<std::uint32_t>(answer >> 16);
  length = static_cast<std::int32_t>(answer & 0xFFFF);
}
void COMPILE_EQUIVALENCE() { STAND_IN("COMPILE_EQUIVALENCE"); }
void COMPILE_SAVE() { STAND_IN("COMPILE_SAVE"); }
void COMPILE_PURE() { STAND_IN("COMPILE_PURE"); }
void COMPILE_NAMELIST() { STAND_IN("COMPILE_NAMELIST"); }
void END_OF_SPECIFICATIONS() { STAND_IN("END_OF_SPECIFICATIONS"); }
void END_OF_UNIT() { STAND_IN("END_OF_UNIT"); }
void COMPILE_IO_STATEMENT() { STAND_IN("COMPILE_IO_STATEMENT"); }
void COMPILE_DATA() { STAND_IN("COMPILE_DATA"); }
void COMPILE_FORMAT() { STAND_IN("COMPILE_FORMAT"); }
void PARSE_CONSTANT_EXPR() { STAND_IN("PARSE_CONSTANT_EXPR"); }

// The DO-loop optimiser, the statement queue and the peephole queue.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag) { STAND_IN("BEGIN_OPTIMISED_LOOP", std::to_string(flag)); }
void END_OPTIMISED_LOOP() { STAND_IN("END_OPTIMISED_LOOP"); }
std::int32_t REPLAYED_DO_FLAGS() { return static_cast<std::int32_t>(STAND_IN_QUERY("REPLAYED_DO_FLAGS")); }
Word CURRENT_QUEUE_POSITION() { return STAND_IN_QUERY("CURRENT_QUEUE_POSITION"); }
void PEEPHOLE_OPTIMISER(std::int32_t, std::int32_t) { STAND_IN("PEEPHOLE_OPTIMISER"); }

SYMBOL_ENTRY* UNIT_NAME_ENTRY() { return POINTER_OF<SYMBOL_ENTRY>(STAND_IN_QUERY("UNIT_NAME_ENTRY")); }
SYMBOL_ENTRY* FUNCTION_RESULT_VARIABLE() {
  return POINTER_OF<SYMBOL_ENTRY>(STAND_IN_QUERY("FUNCTION_RESULT_VARIABLE"));
}
COMMON_BLOCK_RECORD* UNIT_COMMON_BLOCKS() {
  return POINTER_OF<COMMON_BLOCK_RECORD>(STAND_IN_QUERY("UNIT_COMMON_BLOCKS"));
}

}  // namespace korvo
