// Stand-ins for the instruction emission and object output until they are
// built. A routine whose job is to produce something reports that it is not
// built yet; one that only resets state does nothing.
#include "compiler/driver/reporter.h"
#include "compiler/emit/object_output.h"

namespace korvo {

void RESET_OBJECT_TABLES() {}
void program_unit_end() {}
void flush() { NOT_YET_BUILT("flush"); }
void ALLOCATE_STORAGE(SYMBOL_ENTRY&) { NOT_YET_BUILT("ALLOCATE_STORAGE"); }

std::int32_t MAKE_LIBRARY(const std::vector<std::string>&, const std::string&) {
  NOT_YET_BUILT("MAKE_LIBRARY");
}

}  // namespace korvo
