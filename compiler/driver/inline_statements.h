// The code that the statement dispatch generates itself: the prologue of an
// executable statement (its line-number record and NOP under debug
// information, the call of the profiling routine under "profile") and the
// statements RETURN, EXIT, INVOKE and PROCEDURE. Each statement routine is
// called with the token cursor after its keyword.
#pragma once

#include <cstdint>

namespace korvo {

void STATEMENT_PROLOGUE();

// RETURN, or the alternate RETURN e, which jumps to the unit's
// alternate-return label with the value of e.
void COMPILE_RETURN();
// The internal-procedure statements. Each answers false when the name is no
// internal procedure (or PROCEDURE stands inside a loop or block): the
// message is reported and the rest of the statement is not looked at.
bool COMPILE_EXIT();
bool COMPILE_INVOKE();
bool COMPILE_PROCEDURE();

// Makes the expression from token `start` to the statement's end token at
// `end` read as INTL@(expression) without moving its tokens, and parses it
// again; the cursor is left on `end`.
void WRAP_IN_INTL_CALL(std::int32_t start, std::int32_t end);

}  // namespace korvo
