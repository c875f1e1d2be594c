// Stand-ins for the code generator until it is built. A routine whose job
// is to produce something reports that it is not built yet; one that only
// resets or releases state does nothing.
#include "compiler/codegen/code_generator.h"

#include <algorithm>
#include <limits>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {

void GENERATE_TREE_CODE() { STAND_IN("GENERATE_TREE_CODE"); }
void RESET_REGISTER_MODEL() {}
void DROP_PHANTOM_REGISTERS() {}
void RELEASE_TEMPORARIES() {}
void RESET_REGS_AT_LABEL(Word*, std::int32_t) {}
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY&) { NOT_YET_BUILT("ASSIGN_TEMPORARY_SLOT"); }
// Storage allocation needs the sizes before the code generator exists: the
// length times the element count of a constant-sized array.
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY& entry) {
  std::int64_t length = SYMBOL_LENGTH_WORD(entry);
  if (length == ASSUMED_LENGTH_CHLEN) {
    SYMBOL_ENTRY* saved = DRIVER.CURRENT_SYMBOL;
    DRIVER.CURRENT_SYMBOL = &entry;
    REPORT_ERROR(251);  // "%1must be an argument"
    DRIVER.CURRENT_SYMBOL = saved;
    length = 2;
  }
  if (IS_ARRAY(entry)) length *= ELEMENT_COUNT(entry);
  return static_cast<std::int32_t>(std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
}
// A watching test answers the literal's entry.
void FIND_LITERAL() { DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(STAND_IN("FIND_LITERAL")); }
void EMIT_CHECK_FAILURE_CALL(std::int32_t jump, std::int32_t code) {
  STAND_IN("EMIT_CHECK_FAILURE_CALL", std::to_string(jump) + "," + std::to_string(code));
}
// No check can have asked for a stub yet.
void EMIT_FAILURE_STUBS() {}
void FREE_REGISTER(std::int32_t reg) { STAND_IN("FREE_REGISTER", std::to_string(reg)); }
// A watching test answers the register.
void ALLOCATE_RESULT_REGISTER(std::uint32_t) { CODEGEN.RESULT_REGISTER = STAND_IN("ALLOCATE_RESULT_REGISTER"); }
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY&, std::int32_t kind) {
  return static_cast<std::int32_t>(STAND_IN("LOAD_NAMED_POINTER", std::to_string(kind)));
}

}  // namespace korvo
