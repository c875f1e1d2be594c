// What the driver calls of the expression trees.
#pragma once

#include <string_view>

#include "compiler/driver/word.h"

namespace korvo {

// The six-character generic name of an intrinsic function, by its
// intrinsic number; empty when it has none.
std::string_view INTRINSIC_GENERIC_NAME(Word intrinsic_number);
// Looks the name of CURRENT_SYMBOL up among the intrinsic functions: when
// it is one, the entry becomes an intrinsic function with its number in H5;
// otherwise H5 is 0.
void LOOKUP_INTRINSIC();

}  // namespace korvo
