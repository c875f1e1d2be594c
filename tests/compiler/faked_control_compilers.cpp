// The statement dispatch's tests watch the calls of the compilers of the
// control statements, DO loops, CALL and EXTERNAL instead of running them.
// The test program is linked with "--wrap" for each of them
// (tests/compiler/CMakeLists.txt): while a test watches the stand-ins, a call
// is told to the watcher as the placeholders did; otherwise, and in the
// tests of these compilers themselves, the real compiler runs.
#include "faked_control_compilers.h"

#include <cstdint>

#include "compiler/driver/placeholders.h"

namespace compiler_test {
bool REAL_CONTROL_COMPILERS = false;
}

namespace {
bool faked() { return korvo::STAND_IN_WATCHER && !compiler_test::REAL_CONTROL_COMPILERS; }
}  // namespace

// The wrapped routine `routine` of the namespace korvo, mangled as `symbol`.
#define FAKED(symbol, routine)            \
  extern "C" void __real_##symbol();       \
  extern "C" void __wrap_##symbol() {      \
    if (faked()) korvo::STAND_IN(routine); \
    else __real_##symbol();                \
  }
#define FAKED_WITH_MODE(symbol, routine)                 \
  extern "C" void __real_##symbol(std::int32_t mode);    \
  extern "C" void __wrap_##symbol(std::int32_t mode) {   \
    if (faked()) korvo::STAND_IN(routine);               \
    else __real_##symbol(mode);                          \
  }
#define FAKED_QUERY(symbol, routine)                                     \
  extern "C" bool __real_##symbol();                                     \
  extern "C" bool __wrap_##symbol() {                                    \
    return faked() ? korvo::STAND_IN_QUERY(routine) != 0 : __real_##symbol(); \
  }

FAKED(_ZN5korvo5ZGOTOEv, "ZGOTO")
FAKED(_ZN5korvo14COMPILE_ASSIGNEv, "COMPILE_ASSIGN")
FAKED(_ZN5korvo18COMPILE_STOP_PAUSEEv, "COMPILE_STOP_PAUSE")
FAKED(_ZN5korvo21COMPILE_BLOCK_CONTROLEv, "COMPILE_BLOCK_CONTROL")
FAKED(_ZN5korvo12COMPILE_CALLEv, "COMPILE_CALL")
FAKED(_ZN5korvo21COMPILE_EXTERNAL_LISTEv, "COMPILE_EXTERNAL_LIST")
FAKED_WITH_MODE(_ZN5korvo10COMPILE_DOEi, "COMPILE_DO")
FAKED_WITH_MODE(_ZN5korvo17CLOSE_LABELLED_DOEi, "CLOSE_LABELLED_DO")
FAKED_WITH_MODE(_ZN5korvo16CLOSE_ENDDO_LOOPEi, "CLOSE_ENDDO_LOOP")
FAKED_QUERY(_ZN5korvo12DO_LOOP_OPENEv, "DO_LOOP_OPEN")
FAKED_QUERY(_ZN5korvo10BLOCK_OPENEv, "BLOCK_OPEN")
FAKED_QUERY(_ZN5korvo36INNERMOST_DO_LOOP_IN_INNERMOST_BLOCKEv, "INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK")
