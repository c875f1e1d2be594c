// Routines of the instruction emission and object output that later work
// builds (the peephole queue); until then each reports that it is not built
// yet.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Appends an instruction to the peephole queue as a slot of the given kind,
// its common fields taken from the operand fields and the pending comment.
// register1 carries the value of the data words, EMIT_SET_ROUNDING and
// EMIT_INT and a mark's code (register2 its value); the Weitek forms pass
// their Weitek registers and CPU register in the order of their arguments.
void QUEUE_INSTRUCTION(std::int32_t slot_kind, std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t register1,
                       std::int32_t register2);

// Empties the peephole queue into the code image (`flush` 1), so that the
// last instruction lies in the image at the location counter.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
