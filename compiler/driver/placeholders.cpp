#include "compiler/driver/placeholders.h"

#include "compiler/driver/reporter.h"

namespace korvo {

void READ_STATEMENT() { NOT_YET_BUILT("READ_STATEMENT"); }
void CLOSE_INCLUDE_LEVEL() { NOT_YET_BUILT("CLOSE_INCLUDE_LEVEL"); }
void STATEMENT_DISPATCH() { NOT_YET_BUILT("STATEMENT_DISPATCH"); }
void RUN_CONFIGURATOR(const std::string&) { NOT_YET_BUILT("RUN_CONFIGURATOR"); }

}  // namespace korvo
