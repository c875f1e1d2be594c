// Routines of other parts of the compiler that the DO loops and blocks
// call, declared here until those parts have headers of their own. Their
// stand-ins are in placeholders.cpp.
#pragma once

#include <cstdint>

namespace korvo {

// The DO-loop optimiser: a loop opens (flag 1 for a DO statement, 0 for
// WHILE and DO WHILE) and closes.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag);
void END_OPTIMISED_LOOP();

// The peephole queue: empties the queued instructions into the code image
// (flush 1); the caller then sets the queue's switch.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
