// The expression trees' region of the compiler state. ExprBlock holds what
// is saved after option reading and restored before every later source file;
// ExprRegion adds run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/driver/word.h"

namespace korvo {

// The value of the constant last scanned or folded: word 0 (words 0 and 1
// for REAL*8, up to four for the complex types) in the machine's format.
struct ConstantAccumulator {
  std::array<std::uint32_t, 4> WORDS{};
  std::uint32_t TYPE = 0;  // its type code
};

inline constexpr std::int32_t INTEGER_VALUE_TABLE_SIZE = 5000;

struct ExprBlock {
  ConstantAccumulator CONSTANT_ACCUMULATOR;
  std::int32_t CURRENT_OPERATOR = 0;  // operator code being reduced (message insert %4)
};

struct ExprRegion : ExprBlock {
  // Array bounds, extents and sizes of the unit, indexed from 1; the lower
  // and upper free indexes move towards each other.
  std::array<std::int32_t, INTEGER_VALUE_TABLE_SIZE + 1> INTEGER_VALUE_TABLE{};
  std::int32_t INTEGER_VALUE_LOWER = 1;
  std::int32_t INTEGER_VALUE_UPPER = INTEGER_VALUE_TABLE_SIZE - 1;

  // Set by conversions during a statement; the statement's end reports them
  // once (warnings 94, 95 and 237).
  std::int32_t DOUBLE_TRUNCATION = 0;
  std::int32_t COMPLEX_TRUNCATION = 0;
  std::int32_t CHARACTER_TRUNCATION = 0;
  Word* EXPRESSION_ROOT = nullptr;         // descriptor and value of the parsed expression
};

}  // namespace korvo
