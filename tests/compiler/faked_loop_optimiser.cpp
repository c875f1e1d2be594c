// The statement queue's tests watch the queue alone. The test program is
// linked with "--wrap" for each hook of the DO-loop optimiser
// (tests/compiler/CMakeLists.txt): while FAKED_LOOP_OPTIMISER is set they do
// nothing, as an optimiser would that finds no loop value worth keeping, so
// that an optimised unit runs through both passes of the statement queue
// unchanged; otherwise the real routine runs.
#include "faked_loop_optimiser.h"

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace compiler_test {
bool FAKED_LOOP_OPTIMISER = false;
}

using compiler_test::FAKED_LOOP_OPTIMISER;

// The wrapped routine of the namespace korvo, mangled as `symbol`, with
// the given parameter list and argument names.
#define FAKED(symbol, parameters, arguments)          \
  extern "C" void __real_##symbol parameters;         \
  extern "C" void __wrap_##symbol parameters {        \
    if (!FAKED_LOOP_OPTIMISER) __real_##symbol arguments; \
  }

FAKED(_ZN5korvo7ADJTREEEPl, (korvo::Word * root), (root))
FAKED(_ZN5korvo14SCAN_LOOP_TREEEPl, (korvo::Word * root), (root))
FAKED(_ZN5korvo20NOTE_LOOP_ASSIGNMENTERNS_12SYMBOL_ENTRYE, (korvo::SYMBOL_ENTRY & variable), (variable))
FAKED(_ZN5korvo20BEGIN_OPTIMISED_LOOPEi, (std::int32_t flag), (flag))
FAKED(_ZN5korvo18END_OPTIMISED_LOOPEv, (), ())
