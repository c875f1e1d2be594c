// Routines of other parts of the compiler that the DO loops and blocks
// call, declared here until those parts have headers of their own. Their
// stand-ins are in placeholders.cpp.
#pragma once

#include <cstdint>

#include "compiler/driver/word.h"

namespace korvo {

// The DO-loop optimiser: a loop opens (flag 1 for a DO statement, 0 for
// WHILE and DO WHILE) and closes.
void BEGIN_OPTIMISED_LOOP(std::int32_t flag);
void END_OPTIMISED_LOOP();

// What the optimiser found for the DO statement that the second pass
// replays: the limit's variable is not changed in the loop, the step's
// variable is not, the loop may count in ECX.
inline constexpr std::int32_t DO_LIMIT_INVARIANT = 0x20;
inline constexpr std::int32_t DO_STEP_INVARIANT = 0x40;
inline constexpr std::int32_t COUNTED_LOOP_PERMITTED = 0x200;
std::int32_t REPLAYED_DO_FLAGS();

// The statement's place in the statement queue of the analysis pass.
Word CURRENT_QUEUE_POSITION();

// The peephole queue: empties the queued instructions into the code image
// (flush 1); the caller then sets the queue's switch.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
