#include "compiler/driver/placeholders.h"

#include "compiler/driver/reporter.h"

namespace korvo {

void STATEMENT_DISPATCH() { NOT_YET_BUILT("STATEMENT_DISPATCH"); }
void SAVE_STATEMENT() { NOT_YET_BUILT("SAVE_STATEMENT"); }
void REPLAY_STATEMENT() { NOT_YET_BUILT("REPLAY_STATEMENT"); }
void RUN_CONFIGURATOR(const std::string&) { NOT_YET_BUILT("RUN_CONFIGURATOR"); }

}  // namespace korvo
