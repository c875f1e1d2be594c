// The assignment (Equals triple) and the arithmetic records Multiplication,
// Plus/Minus and Division: integer code in a general register, REAL code on
// the x87 stack, COMPLEX code on the x87 stack or by run-time calls.
#pragma once

namespace korvo {

void HANDLE_EQUALS_RECORD();
// y = -x or y = ABS(x) of REAL or DOUBLE PRECISION variables: the sign bit
// changed by an integer instruction on the way.
void HANDLE_REAL_NEGATION();
void HANDLE_ARITHMETIC_RECORD();

}  // namespace korvo
