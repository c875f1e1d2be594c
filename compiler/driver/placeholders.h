// Routines of the driver that later work builds; until then each reports
// that it is not built yet.
#pragma once

#include <string>

namespace korvo {

// Classifies the statement by its keyword (or as an assignment), checks it
// and hands it to its statement compiler.
void STATEMENT_DISPATCH();
// The statement queue of an optimised unit: the first pass saves the
// statement just read, the second replays the next saved one.
void SAVE_STATEMENT();
void REPLAY_STATEMENT();
// The configuration editor on the option file.
void RUN_CONFIGURATOR(const std::string& option_file);

}  // namespace korvo
