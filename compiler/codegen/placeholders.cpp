// Stand-ins for the code generator until it is built. A routine whose job
// is to produce something reports that it is not built yet; one that only
// resets or releases state does nothing.
#include "compiler/codegen/code_generator.h"

#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"

namespace korvo {

void GENERATE_TREE_CODE() { STAND_IN("GENERATE_TREE_CODE"); }
void RESET_REGISTER_MODEL() {}
void DROP_PHANTOM_REGISTERS() {}
void RELEASE_TEMPORARIES() {}
void RESET_REGS_AT_LABEL(Word*, std::int32_t) {}
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY&) { NOT_YET_BUILT("ASSIGN_TEMPORARY_SLOT"); }
// A watching test answers the literal's entry.
void FIND_LITERAL() { DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(STAND_IN("FIND_LITERAL")); }
void EMIT_CHECK_FAILURE_CALL(std::int32_t jump, std::int32_t code) {
  STAND_IN("EMIT_CHECK_FAILURE_CALL", std::to_string(jump) + "," + std::to_string(code));
}
// No check can have asked for a stub yet.
void EMIT_FAILURE_STUBS() {}
void FREE_REGISTER(std::int32_t reg) { STAND_IN("FREE_REGISTER", std::to_string(reg)); }
// A watching test answers the register.
std::int32_t ALLOCATE_RESULT_REGISTER(std::uint32_t) {
  return static_cast<std::int32_t>(STAND_IN("ALLOCATE_RESULT_REGISTER"));
}
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY&) { return static_cast<std::int32_t>(STAND_IN("LOAD_NAMED_POINTER")); }

}  // namespace korvo
