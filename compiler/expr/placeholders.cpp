// Stand-ins for the routines of other parts that the expression trees call,
// until those parts are built. A routine that produces something reports
// that it is not built yet; a question about state that does not exist yet
// answers as an empty state would.
#include "compiler/driver/reporter.h"
#include "compiler/expr/neighbours.h"

namespace korvo {

void POP_SAVED_STATEMENT() { NOT_YET_BUILT("POP_SAVED_STATEMENT"); }
void CHECK_ARGUMENT_ADDRESS(SYMBOL_ENTRY&) { NOT_YET_BUILT("CHECK_ARGUMENT_ADDRESS"); }
void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY&) { NOT_YET_BUILT("NOTE_LOOP_ASSIGNMENT"); }
void TRACK_ASSIGN_VARIABLE(std::int32_t) { NOT_YET_BUILT("TRACK_ASSIGN_VARIABLE"); }
bool IS_ACTIVE_DO_VARIABLE(const SYMBOL_ENTRY&) { return false; }

}  // namespace korvo
