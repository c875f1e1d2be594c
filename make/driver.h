// The program's entry: the command line and MAKEFLAGS, the default
// makefile and the makefiles, the goals, ".INIT" and ".DONE".
#pragma once

#include <string>
#include <vector>

#include "make_state.h"

namespace brmake {

// One run on `words` (the first is the program's name and is passed
// over). Answers 0; failures end the run by MakeExit.
int make_main(MakeState& state, const std::vector<std::string>& words);

}  // namespace brmake
