// Routines of the driver that later work builds; until then each reports
// that it is not built yet.
#pragma once

#include <cstdint>
#include <string>

namespace korvo {

// Reads and assembles the next statement into the TOKEN_BUFFER.
void READ_STATEMENT();
// Ends an INCLUDE file or a macro expansion and goes back to the level below.
void CLOSE_INCLUDE_LEVEL();
// Classifies the statement by its keyword (or as an assignment), checks it
// and hands it to its statement compiler.
void STATEMENT_DISPATCH();
// The configuration editor on the option file.
void RUN_CONFIGURATOR(const std::string& option_file);

}  // namespace korvo
