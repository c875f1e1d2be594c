// Command execution: each command line of a target is expanded, echoed,
// and run as a nested make, through the command interpreter, or as a
// program started directly.
#pragma once

#include <string>
#include <vector>

#include "make_state.h"

namespace brmake {

void run_commands(MakeState& state, const std::vector<CommandNode*>& commands);

// Runs make_main again in this process on the words of a command.
void run_nested_make(MakeState& state, const std::vector<std::string>& words);

}  // namespace brmake
