// Stand-ins for the code generator until it is built: the routines that only
// reset or release state do nothing yet.
#include "compiler/codegen/code_generator.h"

namespace korvo {

void RESET_REGISTER_MODEL() {}
void DROP_PHANTOM_REGISTERS() {}
void RELEASE_TEMPORARIES() {}

}  // namespace korvo
