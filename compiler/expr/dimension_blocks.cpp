// Dimension blocks of arrays with constant bounds. The block lies in the top
// part of the constant pool around its index D: D holds the number of
// dimensions n; D + 2(n - k + 1) and the word below it the lower and upper
// bound of dimension k; D - 1 is 0 (no statements compute the bounds);
// D - 1 - k the extent of dimension k (k = 1 .. n - 1); D - n - 2 the
// negated offset of the element whose subscripts are all zero; D - n - 4
// the number of elements; D - n - 3, D - n - 5 and D - n - 6 are 0 (their
// words serve arrays whose sizes are computed at run time). Bounds, extents
// and the count are indexes of the INTEGER_VALUE_TABLE.
#include "compiler/driver/pools.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"

namespace korvo {

std::int32_t INTEGER_VALUE_INDEX(std::int32_t value) {
  for (std::int32_t index = INTEGER_VALUE_TABLE_SIZE; index > EXPR.INTEGER_VALUE_UPPER; --index)
    if (EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(index)] == value) return index;
  const std::int32_t index = EXPR.INTEGER_VALUE_UPPER--;
  CHECK_STACK_ROOM();
  EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(index)] = value;
  return index;
}

void BUILD_DIMENSION_BLOCK(SYMBOL_ENTRY& array, std::span<const std::pair<std::int32_t, std::int32_t>> bounds) {
  const auto n = static_cast<std::int32_t>(bounds.size());
  const std::int32_t first = RESERVE_CONSTANT_TOP(3 * n + 7);
  const std::int32_t d = first + n + 6;
  for (std::int32_t k = first; k < first + 3 * n + 7; ++k) CONSTANT_POOL[k] = 0;
  CONSTANT_POOL[d] = n;
  std::int64_t stride = 1;  // elements between successive values of subscript k
  std::int64_t zero_offset = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto [lower, upper] = bounds[static_cast<std::size_t>(k - 1)];
    CONSTANT_POOL[d + 2 * (n - k + 1)] = INTEGER_VALUE_INDEX(lower);
    CONSTANT_POOL[d + 2 * (n - k + 1) - 1] = INTEGER_VALUE_INDEX(upper);
    const std::int64_t extent = std::int64_t{upper} - lower + 1;
    if (k < n) CONSTANT_POOL[d - 1 - k] = INTEGER_VALUE_INDEX(static_cast<std::int32_t>(extent));
    zero_offset -= lower * stride;
    stride *= extent;
  }
  CONSTANT_POOL[d - n - 2] = INTEGER_VALUE_INDEX(static_cast<std::int32_t>(zero_offset));
  CONSTANT_POOL[d - n - 4] = INTEGER_VALUE_INDEX(static_cast<std::int32_t>(stride));
  array.H4 = d;
  array.H3A |= H3A_ARRAY;
}

}  // namespace korvo
