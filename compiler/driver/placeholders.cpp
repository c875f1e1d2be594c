#include "compiler/driver/placeholders.h"

#include "compiler/driver/reporter.h"

namespace korvo {

void STATEMENT_DISPATCH() { NOT_YET_BUILT("STATEMENT_DISPATCH"); }
void SAVE_STATEMENT() { NOT_YET_BUILT("SAVE_STATEMENT"); }
void REPLAY_STATEMENT() { NOT_YET_BUILT("REPLAY_STATEMENT"); }
void SAVE_STATEMENT_COPY(std::int32_t, std::int32_t, std::int32_t) { NOT_YET_BUILT("SAVE_STATEMENT_COPY"); }
HELD_STATEMENT* FIRST_HELD_STATEMENT() { return nullptr; }
void SYMBOL_LISTING(std::int32_t) { NOT_YET_BUILT("SYMBOL_LISTING"); }
void WRITE_USAGE_FACT(std::string_view, SYMBOL_ENTRY*, SYMBOL_ENTRY*) { NOT_YET_BUILT("WRITE_USAGE_FACT"); }
void dumper(std::string_view, SYMBOL_ENTRY*) { NOT_YET_BUILT("dumper"); }
void RUN_CONFIGURATOR(const std::string&) { NOT_YET_BUILT("RUN_CONFIGURATOR"); }

}  // namespace korvo
