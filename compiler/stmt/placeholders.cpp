// Stand-ins for the statement compilers until they are built. A routine
// whose job is to produce something reports that it is not built yet; one
// that only resets state does nothing; a question about state that does not
// exist yet answers as an empty state would.
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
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
void COMPILE_EQUIVALENCE() { STAND_IN("COMPILE_EQUIVALENCE"); }
void COMPILE_EXTERNAL_LIST() { STAND_IN("COMPILE_EXTERNAL_LIST"); }
void COMPILE_SAVE() { STAND_IN("COMPILE_SAVE"); }
void COMPILE_PURE() { STAND_IN("COMPILE_PURE"); }
void COMPILE_NAMELIST() { STAND_IN("COMPILE_NAMELIST"); }
void END_OF_SPECIFICATIONS() { STAND_IN("END_OF_SPECIFICATIONS"); }
void END_OF_UNIT() { STAND_IN("END_OF_UNIT"); }
void COMPILE_IO_STATEMENT() { STAND_IN("COMPILE_IO_STATEMENT"); }
void COMPILE_DO(std::int32_t) { STAND_IN("COMPILE_DO"); }
void COMPILE_CALL() { STAND_IN("COMPILE_CALL"); }
void ZGOTO() { STAND_IN("ZGOTO"); }
void COMPILE_DATA() { STAND_IN("COMPILE_DATA"); }
void COMPILE_ASSIGN() { STAND_IN("COMPILE_ASSIGN"); }
void COMPILE_STOP_PAUSE() { STAND_IN("COMPILE_STOP_PAUSE"); }
void COMPILE_BLOCK_CONTROL() { STAND_IN("COMPILE_BLOCK_CONTROL"); }
void COMPILE_FORMAT() { STAND_IN("COMPILE_FORMAT"); }
void CLOSE_LABELLED_DO(std::int32_t) { STAND_IN("CLOSE_LABELLED_DO"); }
void CLOSE_ENDDO_LOOP(std::int32_t) { STAND_IN("CLOSE_ENDDO_LOOP"); }
void PARSE_CONSTANT_EXPR() { STAND_IN("PARSE_CONSTANT_EXPR"); }

bool DO_LOOP_OPEN() { return STAND_IN_QUERY("DO_LOOP_OPEN") != 0; }
bool BLOCK_OPEN() { return STAND_IN_QUERY("BLOCK_OPEN") != 0; }
bool INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK() { return STAND_IN_QUERY("INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK") != 0; }
void EMPTY_DO_LOOP_LIST() {}

SYMBOL_ENTRY* UNIT_NAME_ENTRY() { return POINTER_OF<SYMBOL_ENTRY>(STAND_IN_QUERY("UNIT_NAME_ENTRY")); }
SYMBOL_ENTRY* FUNCTION_RESULT_VARIABLE() {
  return POINTER_OF<SYMBOL_ENTRY>(STAND_IN_QUERY("FUNCTION_RESULT_VARIABLE"));
}
COMMON_BLOCK_RECORD* UNIT_COMMON_BLOCKS() {
  return POINTER_OF<COMMON_BLOCK_RECORD>(STAND_IN_QUERY("UNIT_COMMON_BLOCKS"));
}

}  // namespace korvo
