// Stand-ins for the code generator until it is built. A routine whose job
// is to produce something reports that it is not built yet; one that only
// resets or releases state does nothing.
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/reporter.h"

namespace korvo {

void RESET_REGISTER_MODEL() {}
void DROP_PHANTOM_REGISTERS() {}
void RELEASE_TEMPORARIES() {}
void RESET_REGS_AT_LABEL(Word*, std::int32_t) {}
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY&) { NOT_YET_BUILT("ASSIGN_TEMPORARY_SLOT"); }
void FIND_LITERAL() { NOT_YET_BUILT("FIND_LITERAL"); }
void EMIT_CHECK_FAILURE_CALL(std::int32_t, std::int32_t) { NOT_YET_BUILT("EMIT_CHECK_FAILURE_CALL"); }
// No check can have asked for a stub yet.
void EMIT_FAILURE_STUBS() {}
void FREE_REGISTER(std::int32_t) { NOT_YET_BUILT("FREE_REGISTER"); }
std::int32_t ALLOCATE_RESULT_REGISTER(std::uint32_t) { NOT_YET_BUILT("ALLOCATE_RESULT_REGISTER"); }
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY&) { NOT_YET_BUILT("LOAD_NAMED_POINTER"); }

}  // namespace korvo
