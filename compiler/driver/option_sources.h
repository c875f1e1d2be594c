// The option sources, in the order they apply: the option file "korvo.opt"
// beside the compiler, the command line (which also names the source,
// object and library files), and OPTIONS statements in the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvo {

// Reads "korvo.opt" and the command line. Answers 0 when compilation is to
// go on, 1 when the run is to stop without compiling ("help", "config", or
// an error counted while the words were read).
std::int32_t READ_OPTIONS();

// An OPTIONS statement, with the token cursor after its keyword.
void OPTIONS_STATEMENT();

// One word of an OPTIONS statement (at most 20 characters).
std::int32_t APPLY_OPTION_WORD(std::string_view word);

// The next word of the option file being read, else of the command line;
// empty when none is left.
std::string nextopt();

// Adds a library file for the link step (at most five, from the options and
// LIBRARY directives together).
void ADD_LINK_LIBRARY(std::string name);

// Adds a source, object or library file to the SOURCE_FILE_LIST.
void ADD_SOURCE_FILE(std::string name);

}  // namespace korvo
