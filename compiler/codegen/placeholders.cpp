// Stand-ins for the routines that the code generator calls of parts not
// built yet: the peephole queue. A routine that produces something reports that it is not
// built yet.
#include "compiler/codegen/neighbours.h"
#include "compiler/driver/reporter.h"

namespace korvo {

std::int32_t PEEPHOLE_SLOT_COUNT() { NOT_YET_BUILT("PEEPHOLE_SLOT_COUNT"); }
std::int32_t& PEEPHOLE_SLOT_INSTRUCTION(std::int32_t) { NOT_YET_BUILT("PEEPHOLE_SLOT_INSTRUCTION"); }

}  // namespace korvo
