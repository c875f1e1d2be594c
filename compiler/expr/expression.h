// What the driver calls of the expression trees.
#pragma once

#include <string_view>

#include "compiler/driver/word.h"

namespace korvo {

// The six-character generic name of an intrinsic function, by its
// intrinsic number; empty when it has none.
std::string_view INTRINSIC_GENERIC_NAME(Word intrinsic_number);

}  // namespace korvo
