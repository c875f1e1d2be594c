// Stand-ins for the expression trees until they are built.
#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"

namespace korvo {

std::string_view INTRINSIC_GENERIC_NAME(Word) { NOT_YET_BUILT("INTRINSIC_GENERIC_NAME"); }
void LOOKUP_INTRINSIC() { STAND_IN("LOOKUP_INTRINSIC"); }
void ZTREE() { STAND_IN("ZTREE"); }
void COMPILE_EXPRESSION() { STAND_IN("COMPILE_EXPRESSION"); }

}  // namespace korvo
