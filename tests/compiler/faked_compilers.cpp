// The statement dispatch is tested against fakes of the statement compilers
// that it hands statements to. The test program is linked with "--wrap" for each of
// them (tests/compiler/CMakeLists.txt): every call from another object goes
// to the wrapper below, which, while a test fakes them, tells the watcher
// of stand-ins instead (as the placeholders did before the compilers were
// built) and otherwise calls the real compiler.
#include "faked_compilers.h"

#include <cstdint>

#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/stmt/stmt_state.h"

namespace compiler_test {
bool FAKED_COMPILERS = false;
}

using compiler_test::FAKED_COMPILERS;
using korvo::COMMON_BLOCK_RECORD;
using korvo::POINTER_OF;
using korvo::STAND_IN;
using korvo::STAND_IN_QUERY;
using korvo::SYMBOL_ENTRY;

// The wrapped routine `routine` of the namespace korvo, mangled as `symbol`.
#define FAKED(symbol, routine)                  \
  extern "C" void __real_##symbol();             \
  extern "C" void __wrap_##symbol() {            \
    if (FAKED_COMPILERS) STAND_IN(routine);      \
    else __real_##symbol();                      \
  }

FAKED(_ZN5korvo19COMPILE_UNIT_HEADEREv, "COMPILE_UNIT_HEADER")
FAKED(_ZN5korvo20COMPILE_TYPED_HEADEREv, "COMPILE_TYPED_HEADER")
FAKED(_ZN5korvo17COMPILE_PARAMETEREv, "COMPILE_PARAMETER")
FAKED(_ZN5korvo22COMPILE_TYPE_STATEMENTEv, "COMPILE_TYPE_STATEMENT")
FAKED(_ZN5korvo19COMPILE_EQUIVALENCEEv, "COMPILE_EQUIVALENCE")
FAKED(_ZN5korvo12COMPILE_SAVEEv, "COMPILE_SAVE")
FAKED(_ZN5korvo12COMPILE_PUREEv, "COMPILE_PURE")
FAKED(_ZN5korvo21END_OF_SPECIFICATIONSEv, "END_OF_SPECIFICATIONS")
FAKED(_ZN5korvo11END_OF_UNITEv, "END_OF_UNIT")
FAKED(_ZN5korvo19PARSE_CONSTANT_EXPREv, "PARSE_CONSTANT_EXPR")
FAKED(_ZN5korvo14COMPILE_FORMATEv, "COMPILE_FORMAT")
FAKED(_ZN5korvo20COMPILE_IO_STATEMENTEv, "COMPILE_IO_STATEMENT")
FAKED(_ZN5korvo12COMPILE_DATAEv, "COMPILE_DATA")
FAKED(_ZN5korvo16COMPILE_NAMELISTEv, "COMPILE_NAMELIST")
// The statement queue: the dispatch's tests see when it is asked to save a
// statement and to start the second pass.
FAKED(_ZN5korvo14SAVE_STATEMENTEv, "SAVE_STATEMENT")
FAKED(_ZN5korvo14START_PASS_TWOEv, "START_PASS_TWO")

// The IMPLICIT statement is faked; the reset at a unit's start is real.
extern "C" void __real__ZN5korvo16COMPILE_IMPLICITEi(std::int32_t mode);
extern "C" void __wrap__ZN5korvo16COMPILE_IMPLICITEi(std::int32_t mode) {
  if (FAKED_COMPILERS && mode >= 0) STAND_IN("COMPILE_IMPLICIT");
  else __real__ZN5korvo16COMPILE_IMPLICITEi(mode);
}

// What the symbol listing asks of the unit, answered by the test.
#define FAKED_QUERY(symbol, routine, Record)                                       \
  extern "C" Record* __real_##symbol();                                           \
  extern "C" Record* __wrap_##symbol() {                                          \
    return FAKED_COMPILERS ? POINTER_OF<Record>(STAND_IN_QUERY(routine)) : __real_##symbol(); \
  }

FAKED_QUERY(_ZN5korvo15UNIT_NAME_ENTRYEv, "UNIT_NAME_ENTRY", SYMBOL_ENTRY)
FAKED_QUERY(_ZN5korvo24FUNCTION_RESULT_VARIABLEEv, "FUNCTION_RESULT_VARIABLE", SYMBOL_ENTRY)
FAKED_QUERY(_ZN5korvo18UNIT_COMMON_BLOCKSEv, "UNIT_COMMON_BLOCKS", COMMON_BLOCK_RECORD)
