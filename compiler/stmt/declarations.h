// The declarator parser shared by the statements that name arrays.
#pragma once

#include <vector>

#include "compiler/stmt/array_descriptors.h"

namespace korvo {

// "name[(bounds)]" at the cursor: the entry in CURRENT_SYMBOL, the bounds
// in `dimensions` (none without a bracket). False after a failure: 34 and
// 341 are reported, the others left in PENDING_MESSAGE (negative when the
// expression parser reported them).
bool PARSE_ARRAY_DECLARATOR(std::vector<DeclaredDimension>& dimensions);

}  // namespace korvo
