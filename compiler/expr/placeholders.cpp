// Stand-ins for the expression trees until they are built.
#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"

namespace korvo {

std::string_view INTRINSIC_GENERIC_NAME(Word) { NOT_YET_BUILT("INTRINSIC_GENERIC_NAME"); }
void LOOKUP_INTRINSIC() { NOT_YET_BUILT("LOOKUP_INTRINSIC"); }

}  // namespace korvo
