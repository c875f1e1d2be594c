// Stand-ins: the intrinsic name table until it is built, and the routines of
// other parts that the expression trees call until those parts are built.
#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"

namespace korvo {

std::string_view INTRINSIC_GENERIC_NAME(Word) { NOT_YET_BUILT("INTRINSIC_GENERIC_NAME"); }

void LOOKUP_NAME() { NOT_YET_BUILT("LOOKUP_NAME"); }
void LOOKUP_NAME_STRING(std::string_view) { NOT_YET_BUILT("LOOKUP_NAME_STRING"); }
void LOOKUP_NUMBERED_ENTRY(Word, std::int32_t) { NOT_YET_BUILT("LOOKUP_NUMBERED_ENTRY"); }

}  // namespace korvo
