// The peephole queue. In the code pass of an optimised unit the encoder
// entries do not encode their instructions at once: each appends a slot to
// the queue, and the queue is encoded in order, by the same entries with the
// queue switched off, when it fills up and at the points where the code's
// location must be known.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Appends an instruction to the peephole queue as a slot of the given kind,
// with the operand fields and the pending comment. register1 carries the
// value of the data words, EMIT_SET_ROUNDING and EMIT_INT and a mark's
// code (register2 its value); the Weitek forms pass their Weitek registers
// and CPU register in the order of their arguments.
void QUEUE_INSTRUCTION(std::int32_t slot_kind, std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t register1,
                       std::int32_t register2);

// Encodes the first `count` slots (all of them when `flush` is 1 or the
// count exceeds the queue) and removes them from the queue.
void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush);

}  // namespace korvo
