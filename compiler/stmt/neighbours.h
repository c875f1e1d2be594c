// Routines of other parts of the compiler that the DO loops and blocks
// call, declared here until those parts have headers of their own.
#pragma once

#include <cstdint>

namespace korvo {

// The peephole queue: empties the queued instructions into the code image
// (flush 1); the caller then sets the queue's switch.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
