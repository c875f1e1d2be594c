// The INCLUDE, LIBRARY and WINAPP directives. INCLUDE switches the reader
// to another file on a stack of at most 10 levels, which macro expansions
// share; LIBRARY adds a library to the link step; WINAPP names the resource
// script that the end of the run compiles. Each works on the TOKEN_BUFFER
// from the cursor after its keyword.
#pragma once

namespace korvo {

void OPEN_INCLUDE_FILE();
// At the end of an INCLUDE file or a macro expansion: back to the level below.
void CLOSE_INCLUDE_LEVEL();
void LIBRARY_DIRECTIVE();
void WINAPP_DIRECTIVE();

// Keeps the source unit, the listing switch, the line number (and the text
// of an expansion being read) of the current level on the INCLUDE stack.
void PUSH_SOURCE_LEVEL();

}  // namespace korvo
