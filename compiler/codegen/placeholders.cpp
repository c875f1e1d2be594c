// Stand-ins for the code generator until it is built. A routine whose job
// is to produce something reports that it is not built yet; one that only
// resets or releases state does nothing.
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"

namespace korvo {

void GENERATE_TREE_CODE() { STAND_IN("GENERATE_TREE_CODE"); }
void RESET_REGISTER_MODEL() {}
void DROP_PHANTOM_REGISTERS() {}
void RELEASE_TEMPORARIES() {}
void RESET_REGS_AT_LABEL(Word*, std::int32_t) {}
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY&) { NOT_YET_BUILT("ASSIGN_TEMPORARY_SLOT"); }
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY&) { NOT_YET_BUILT("SYMBOL_CHAR_LENGTH"); }

}  // namespace korvo
