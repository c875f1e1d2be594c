// Whether the DO-loop optimiser's hooks are replaced by fakes that find
// nothing to hoist (faked_loop_optimiser.cpp): a test that runs an optimised
// unit through both passes sets it while it runs.
#pragma once

namespace compiler_test {

extern bool FAKED_LOOP_OPTIMISER;

}  // namespace compiler_test
