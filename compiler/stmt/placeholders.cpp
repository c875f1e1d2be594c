// Stand-ins for the routines of parts not built yet that the statement
// compilers call (see STAND_IN).
#include <string>

#include "compiler/driver/placeholders.h"
#include "compiler/stmt/neighbours.h"

namespace korvo {

// The DO-loop optimiser.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag) { STAND_IN("BEGIN_OPTIMISED_LOOP", std::to_string(flag)); }
void END_OPTIMISED_LOOP() { STAND_IN("END_OPTIMISED_LOOP"); }

}  // namespace korvo
