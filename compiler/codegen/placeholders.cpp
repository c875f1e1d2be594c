// Stand-ins for the routines that the code generator calls of parts not
// built yet: the DO-loop optimiser, the peephole queue and the loop
// temporaries. A routine that produces something reports that it is not
// built yet.
#include "compiler/codegen/neighbours.h"
#include "compiler/driver/reporter.h"

namespace korvo {

std::int32_t PEEPHOLE_SLOT_COUNT() { NOT_YET_BUILT("PEEPHOLE_SLOT_COUNT"); }
std::int32_t& PEEPHOLE_SLOT_INSTRUCTION(std::int32_t) { NOT_YET_BUILT("PEEPHOLE_SLOT_INSTRUCTION"); }
void GET_TEMPORARY(Word, std::uint32_t) { NOT_YET_BUILT("GET_TEMPORARY"); }

void ADJTREE(Word*) { NOT_YET_BUILT("ADJTREE"); }
void SCAN_LOOP_TREE(Word*) { NOT_YET_BUILT("SCAN_LOOP_TREE"); }
void RESTORE_SAVED_RECORDS(Word*) { NOT_YET_BUILT("RESTORE_SAVED_RECORDS"); }

}  // namespace korvo
