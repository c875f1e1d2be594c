// The makefile reader: logical lines, comments, include lines, macro
// definitions, rule lines and their command lines.
#pragma once

#include <istream>
#include <optional>
#include <string>

#include "make_state.h"

namespace brmake {

// Reads the makefile of that name ("-" is standard input). False when the
// file cannot be opened; nothing is read then.
bool read_makefile(MakeState& state, const std::string& name);

// The next logical line: a physical line that ends in a single backslash
// (white space after it allowed) goes on with the next one. Nothing at the
// end of the stream.
std::optional<std::string> read_makefile_line(std::istream& stream);

}  // namespace brmake
