// Stand-ins for the instruction emission and object output until they are
// built. A routine whose job is to produce something reports that it is not
// built yet; one that only resets state does nothing.
#include "compiler/emit/placeholders.h"

#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"

namespace korvo {

void QUEUE_INSTRUCTION(std::int32_t, std::int32_t, SYMBOL_ENTRY*, std::int32_t, std::int32_t) {
  NOT_YET_BUILT("QUEUE_INSTRUCTION");
}

void PEEPHOLE_OPTIMISER(std::int32_t, std::int32_t) { STAND_IN("PEEPHOLE_OPTIMISER"); }

}  // namespace korvo
