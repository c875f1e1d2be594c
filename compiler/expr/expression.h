// What the driver calls of the expression trees.
#pragma once

#include <string_view>

#include "compiler/driver/word.h"

namespace korvo {

// The six-character generic name of an intrinsic function, by its
// intrinsic number; empty when it has none.
std::string_view INTRINSIC_GENERIC_NAME(Word intrinsic_number);
// Parses the expression at the token cursor into a tree whose root operand
// is left in EXPRESSION_ROOT; a failure is reported and left (negative) in
// PENDING_MESSAGE. The cursor stays on the token that ended the expression.
void ZTREE();
// A whole expression statement: parsed, checked to end there, and its code
// generated; the pool top and the integer value table are as they were.
void COMPILE_EXPRESSION();
// Looks the name of CURRENT_SYMBOL up among the intrinsic functions: when
// it is one, the entry becomes an intrinsic function with its number in H5;
// otherwise H5 is 0.
void LOOKUP_INTRINSIC();

}  // namespace korvo
