// Stand-ins for the routines of other parts that the expression trees call,
// until those parts are built (see STAND_IN).
#include "compiler/driver/placeholders.h"
#include "compiler/expr/neighbours.h"

namespace korvo {

void POP_SAVED_STATEMENT() { STAND_IN("POP_SAVED_STATEMENT"); }
void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY&) { STAND_IN("NOTE_LOOP_ASSIGNMENT"); }
void TRACK_ASSIGN_VARIABLE(std::int32_t) { STAND_IN("TRACK_ASSIGN_VARIABLE"); }
bool IS_ACTIVE_DO_VARIABLE(const SYMBOL_ENTRY&) { return STAND_IN_QUERY("IS_ACTIVE_DO_VARIABLE") != 0; }

}  // namespace korvo
