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

// The DO-loop optimiser, the statement queue and the peephole queue.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag) { STAND_IN("BEGIN_OPTIMISED_LOOP", std::to_string(flag)); }
void END_OPTIMISED_LOOP() { STAND_IN("END_OPTIMISED_LOOP"); }
std::int32_t REPLAYED_DO_FLAGS() { return static_cast<std::int32_t>(STAND_IN_QUERY("REPLAYED_DO_FLAGS")); }
Word CURRENT_QUEUE_POSITION() { return STAND_IN_QUERY("CURRENT_QUEUE_POSITION"); }

}  // namespace korvo
