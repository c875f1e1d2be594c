// Stand-ins for the routines of other parts that the expression trees call,
// until those parts are built (see STAND_IN).
#include "compiler/driver/placeholders.h"
#include "compiler/expr/neighbours.h"

namespace korvo {

void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY&) { STAND_IN("NOTE_LOOP_ASSIGNMENT"); }

}  // namespace korvo
