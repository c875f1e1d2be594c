// Stand-ins for the statement compilers that later work builds. A routine
// whose job is to produce something reports that it is not built yet.
#include "compiler/driver/reporter.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {

void COMPILE_FORMAT() { NOT_YET_BUILT("COMPILE_FORMAT"); }
void COMPILE_DATA() { NOT_YET_BUILT("COMPILE_DATA"); }
void CLOSE_LABELLED_DO(std::int32_t) { NOT_YET_BUILT("CLOSE_LABELLED_DO"); }

}  // namespace korvo
