// The rewrites of the peephole optimiser, made on the queued instructions
// before they are encoded: innermost loops lose their invariant loads and
// keep their variable in a register, a counted loop's unit step moves out of
// it, a dot product keeps its sum on the coprocessor (under /unsafe), and
// local rewrites drop jumps to the next label, arithmetic by 1.0 and 0.0,
// moves of a register to itself and the like.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/emit/emit_state.h"

namespace korvo {

// Rewrites the queue. A slot whose serial is in `pinned` is named by the
// register model: it may move but is neither deleted nor changed.
void REWRITE_QUEUED_CODE(std::vector<InstructionSlot>& slots, const std::vector<std::uint32_t>& pinned);

}  // namespace korvo
