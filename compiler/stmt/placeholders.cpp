// Stand-ins for the statement compilers until they are built. A routine
// whose job is to produce something reports that it is not built yet; one
// that only resets state does nothing; a question about state that does not
// exist yet answers as an empty state would.
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {

void COMPILE_EXTERNAL_LIST() { STAND_IN("COMPILE_EXTERNAL_LIST"); }
void COMPILE_DO(std::int32_t) { STAND_IN("COMPILE_DO"); }
void COMPILE_CALL() { STAND_IN("COMPILE_CALL"); }
void ZGOTO() { STAND_IN("ZGOTO"); }
void COMPILE_ASSIGN() { STAND_IN("COMPILE_ASSIGN"); }
void COMPILE_STOP_PAUSE() { STAND_IN("COMPILE_STOP_PAUSE"); }
void COMPILE_BLOCK_CONTROL() { STAND_IN("COMPILE_BLOCK_CONTROL"); }
void CLOSE_LABELLED_DO(std::int32_t) { STAND_IN("CLOSE_LABELLED_DO"); }
void CLOSE_ENDDO_LOOP(std::int32_t) { STAND_IN("CLOSE_ENDDO_LOOP"); }

bool DO_LOOP_OPEN() { return STAND_IN_QUERY("DO_LOOP_OPEN") != 0; }
bool BLOCK_OPEN() { return STAND_IN_QUERY("BLOCK_OPEN") != 0; }
bool INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK() { return STAND_IN_QUERY("INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK") != 0; }
void EMPTY_DO_LOOP_LIST() {}

}  // namespace korvo
