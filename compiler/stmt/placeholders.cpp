// Stand-ins for the statement compilers until they are built. A routine
// whose job is to produce something reports that it is not built yet.
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {

void COMPILE_IMPLICIT(std::int32_t mode) {
  if (mode >= 0) NOT_YET_BUILT("COMPILE_IMPLICIT");
  // A to H and O to Z are REAL (DOUBLE PRECISION under "dreal"), I to N
  // the default integer.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    DRIVER.IMPLICIT_TYPE_TABLE[static_cast<std::size_t>(letter - 'A')] =
        letter >= 'I' && letter <= 'N' ? DEFAULT_INTEGER_TYPE : OPTIONS.dreal ? R8TYPE : R4TYPE;
}

void END_OF_SPECIFICATIONS() { NOT_YET_BUILT("END_OF_SPECIFICATIONS"); }
void END_OF_UNIT() { NOT_YET_BUILT("END_OF_UNIT"); }
void CLOSE_LABELLED_DO(std::int32_t) { NOT_YET_BUILT("CLOSE_LABELLED_DO"); }

}  // namespace korvo
