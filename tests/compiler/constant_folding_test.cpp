// The constant pool, compile-time folding and type conversion of constants.
#include <cstring>
#include <limits>

#include "compiler/driver/compiler_state.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "compiler_fixture.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

// Puts a value into the pool and answers its index. All 16 bytes, the size of the largest type,
// are cleared first so that nothing of a longer earlier value remains. The size of Value must
// match TYPE_SIZE[type], since the pool goes by LENGTH and not by the C++ type.
template <class Value>
std::int32_t enter(std::uint32_t type, Value value) {
  std::memset(LEFT_HALF(), 0, 16);
  std::memcpy(LEFT_HALF(), &value, sizeof value);
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  return FIND_OR_ADD_CONSTANT();
}

// Folding and conversion leave their result in the left half of the accumulator. It is read as
// whatever type the caller names, so that has to be the type of the result and not of the
// operands.
template <class Value>
Value left_value() {
  Value value;
  std::memcpy(&value, LEFT_HALF(), sizeof value);
  return value;
}

using ConstantPool = CompilerTest;

TEST_F(ConstantPool, EqualBytesOfTheExpressionAreReusedWhereverTheyStand) {
  // STKPT is the next free word of four bytes. The double takes words 5 and 6, and the integer 1
  // goes to word 7. The 0 and the short 1 are found inside words already there, so STKPT ends at
  // 8.
  DRIVER.STKPT = 5;
  EXPR.EXPRESSION_CONSTANTS_START = 5;
  const std::int32_t one_double = enter(R8TYPE, 1.0);
  EXPECT_EQ(one_double, 5);
  EXPECT_EQ(enter(I4TYPE, std::int32_t{1}), 7);      // 1.0D0 holds no word 1
  EXPECT_EQ(enter(I4TYPE, std::int32_t{0}), 5);      // the low word of 1.0D0 is 0
  EXPECT_EQ(enter(I2TYPE, std::int16_t{1}), 7);      // the low half of the word 1
  EXPECT_EQ(enter(R8TYPE, 1.0), one_double);
  EXPECT_EQ(DRIVER.STKPT, 8);
  // The search for equal bytes begins at this index. The 1 in word 7 lies before it, so a second
  // copy is stored in word 8.
  EXPR.EXPRESSION_CONSTANTS_START = 8;  // a later expression shares nothing earlier
  EXPECT_EQ(enter(I4TYPE, std::int32_t{1}), 8);
}

using Folding = CompilerTest;

struct IntegerFold {
  std::int32_t operation;
  std::uint32_t type;
  std::int32_t left;
  std::int32_t right;
  std::int32_t result;   // when no message
  std::int32_t message;  // the message reported, 0 for none
};

// A short is narrowed before it is entered because enter() copies as many bytes as its argument
// has.
std::int32_t enter_integer(std::uint32_t type, std::int32_t value) {
  return type == I2TYPE ? enter(type, static_cast<std::int16_t>(value)) : enter(type, value);
}

TEST_F(Folding, IntegerOperationsInTheirWidthWithTheirMessages) {
  // The rows stand at the edges of each width: -65536 * 32768 is exactly INT32_MIN and passes,
  // while 65536 * 65536 is 2**32 and does not; 2**15 is one more than INTEGER*2 holds. A negative
  // power truncates like a division, so 2**(-1) is 0 without a message, but 0**(-1) has no value.
  // Division truncates toward zero: -7/2 is -3.
  const IntegerFold cases[] = {
      {FOLD_POWER, I4TYPE, 2, -1, 0, 0},
      {FOLD_POWER, I4TYPE, 0, -1, 0, 185},
      {FOLD_POWER, I4TYPE, -1, 7, -1, 0},
      {FOLD_POWER, I4TYPE, -1, 2000000000, 1, 0},
      {FOLD_POWER, I4TYPE, 0, 0, 1, 0},
      {FOLD_POWER, I4TYPE, 0, 2000000000, 0, 0},
      {FOLD_POWER, I4TYPE, 3, 4, 81, 0},
      {FOLD_POWER, I4TYPE, 2, 31, 0, 185},
      {FOLD_POWER, I2TYPE, 2, 15, 0, 185},
      {FOLD_DIVIDE, I4TYPE, 7, 9, 0, 410},
      {FOLD_DIVIDE, I4TYPE, -7, 2, -3, 0},
      {FOLD_DIVIDE, I4TYPE, INT32_MIN, 3, INT32_MIN / 3, 0},
      {FOLD_DIVIDE, I4TYPE, INT32_MIN, -1, 0, 185},  // the 386 would trap: no result exists
      {FOLD_DIVIDE, I2TYPE, -32768, -1, 0, 185},
      {FOLD_DIVIDE, I4TYPE, 5, 0, 0, 265},
      {FOLD_ADD, I2TYPE, 32767, 1, 0, 185},
      {FOLD_SUBTRACT, I4TYPE, INT32_MIN, 1, 0, 185},
      {FOLD_MULTIPLY, I4TYPE, 65536, 65536, 0, 185},
      {FOLD_MULTIPLY, I4TYPE, -65536, 32768, INT32_MIN, 0},
      {FOLD_NEGATE, I4TYPE, INT32_MIN, 0, 0, 185},
      {FOLD_NEGATE, I2TYPE, -32768, 0, 0, 185},
  };
  for (const IntegerFold& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.left << " " << c.right);
    // The pending message is global state and would otherwise still be that of an earlier row.
    DRIVER.PENDING_MESSAGE = 0;
    const std::int32_t left = enter_integer(c.type, c.left);
    const std::int32_t right = enter_integer(c.type, c.right);
    const std::int32_t status = FOLD_CONSTANT_OP(c.operation, c.type, c.type, left, right);
    // Reading the console for every row also empties it, so each row is judged by its own output.
    const std::string shown = console();
    // Message 410 is only a warning: the status is 0 and the result, here 7/9 = 0, is valid and is
    // compared below like any other.
    if (c.message == 410) {
      EXPECT_EQ(status, 0);
      EXPECT_NE(shown.find("Result of constant integer division is zero"), std::string::npos);
    } else if (c.message != 0) {
      // An error comes back as the negated message number, in the status as well as in
      // PENDING_MESSAGE. No result is compared after it.
      EXPECT_EQ(status, -c.message);
      EXPECT_EQ(DRIVER.PENDING_MESSAGE, -c.message);
      EXPECT_FALSE(shown.empty());
      continue;
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(shown, "");
    }
    EXPECT_EQ(c.type == I2TYPE ? left_value<std::int16_t>() : left_value<std::int32_t>(), c.result);
  }
}

TEST_F(Folding, ShortSumsWrapInsideStatementsOfTheLoopOptimiser) {
  // With this flag set 32767 + 1 wraps to -32768 without a message; the same sum is refused with
  // message 185 in the table above.
  EXPR.SYNTHESISED_STATEMENT = 1;
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_ADD, I2TYPE, I2TYPE, enter_integer(I2TYPE, 32767), enter_integer(I2TYPE, 1)), 0);
  EXPECT_EQ(left_value<std::int16_t>(), -32768);
}

TEST_F(Folding, RealAndComplexOperations) {
  // An integer exponent is not converted to the type of its base. The two enter() calls may run in
  // either order, which does no harm: each stores its value in the pool, and the fold is given the
  // indexes.
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_POWER, R4TYPE, I4TYPE, enter(R4TYPE, 2.0f), enter(I4TYPE, -1)), 0);
  EXPECT_EQ(left_value<float>(), 0.5f);
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_POWER, R8TYPE, I4TYPE, enter(R8TYPE, 1.5), enter(I4TYPE, 2000000000)), -185);
  // The overflow text is read and discarded here and again below, so that the last check of the
  // test sees only the folds that must be silent.
  console();
  // An integer meeting a real is converted first; the result has the higher type.
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_ADD, I4TYPE, R8TYPE, enter(I4TYPE, 3), enter(R8TYPE, 0.5)), 0);
  EXPECT_EQ(left_value<double>(), 3.5);
  // 3e39 is beyond the largest REAL*4, about 3.4e38.
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_MULTIPLY, R4TYPE, R4TYPE, enter(R4TYPE, 3e38f), enter(R4TYPE, 10.0f)), -185);
  console();
  struct Pair {
    float re, im;
  };
  // (1+2i)(3+4i) = (3-8) + (4+6)i = -5+10i, and the division that follows takes this product back
  // to 1+2i.
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_MULTIPLY, C8TYPE, C8TYPE, enter(C8TYPE, Pair{1, 2}), enter(C8TYPE, Pair{3, 4})), 0);
  EXPECT_EQ(left_value<Pair>().re, -5.0f);
  EXPECT_EQ(left_value<Pair>().im, 10.0f);
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_DIVIDE, C8TYPE, C8TYPE, enter(C8TYPE, Pair{-5, 10}), enter(C8TYPE, Pair{3, 4})), 0);
  EXPECT_EQ(left_value<Pair>().re, 1.0f);
  EXPECT_EQ(left_value<Pair>().im, 2.0f);
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_CONJUGATE, C8TYPE, 0, enter(C8TYPE, Pair{1, 2}), 0), 0);
  EXPECT_EQ(left_value<Pair>().im, -2.0f);
  EXPECT_EQ(FOLD_CONSTANT_OP(FOLD_POWER, C8TYPE, I4TYPE, enter(C8TYPE, Pair{0, 1}), enter(I4TYPE, 2)), 0);
  EXPECT_EQ(left_value<Pair>().re, -1.0f);
  EXPECT_EQ(console(), "");
}

TEST_F(Folding, ComparisonFlags) {
  // A comparison answers through the two flags. Operands of different types are brought to one
  // type first, and 0.5 is exact in both real types, so the second pair is equal.
  FOLD_CONSTANT_OP(FOLD_COMPARE, I2TYPE, I4TYPE, enter(I2TYPE, std::int16_t{-1}), enter(I4TYPE, 5));
  EXPECT_EQ(EXPR.LESS_FLAG, 1);
  EXPECT_EQ(EXPR.EQUAL_FLAG, 0);
  FOLD_CONSTANT_OP(FOLD_COMPARE, R4TYPE, R8TYPE, enter(R4TYPE, 0.5f), enter(R8TYPE, 0.5));
  EXPECT_EQ(EXPR.LESS_FLAG, 0);
  EXPECT_EQ(EXPR.EQUAL_FLAG, 1);
}

using Conversion = CompilerTest;

struct ConversionCase {
  std::uint32_t source;
  std::int64_t value;  // an integer, or a real when the source type is real
  std::uint32_t target;
  bool based;
  std::int32_t message;
  double expected;  // the converted value, read by the target type
};

// A double holds every value of these types exactly, so one type of result serves them all. For
// the complex types this is the real part.
double read_left(std::uint32_t type) {
  switch (type) {
    case I1TYPE:
    case L1TYPE: return left_value<std::int8_t>();
    case I2TYPE:
    case L2TYPE: return left_value<std::int16_t>();
    case R4TYPE:
    case C8TYPE: return left_value<float>();
    case R8TYPE:
    case C16TYPE: return left_value<double>();
    default: return left_value<std::int32_t>();
  }
}

TEST_F(Conversion, TheStepTableConvertsAndChecksRanges) {
  // A based constant is taken as a bit pattern: Z'FFFF' fits 16 bits and becomes -1, whereas
  // 0x1FFFF needs 17 and fails. Without the flag the value itself must lie in range, so 40000 is
  // too large for INTEGER*2. Logical and character values do not convert to or from numbers and
  // give message 213.
  const ConversionCase cases[] = {
      {I4TYPE, 40000, I2TYPE, false, 28, 0},
      {I4TYPE, -1, I2TYPE, true, 0, -1},  // Z'FFFFFFFF'
      {I4TYPE, 0x1FFFF, I2TYPE, true, 28, 0},
      {I4TYPE, 0xFFFF, I2TYPE, true, 0, -1},
      {I4TYPE, 200, I1TYPE, false, 28, 0},
      {I1TYPE, -1, I4TYPE, false, 0, -1},
      {I2TYPE, -300, R8TYPE, false, 0, -300},
      {L4TYPE, 1, L2TYPE, false, 0, 1},
      {L4TYPE, 1, I4TYPE, false, 213, 0},
      {I4TYPE, 1, L1TYPE, false, 213, 0},
      {CHTYPE, 1, I4TYPE, false, 213, 0},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << " " << c.value);
    DRIVER.PENDING_MESSAGE = 0;
    DRIVER.BASED_CONSTANT = c.based;
    std::memset(LEFT_HALF(), 0, 16);
    const auto bits = static_cast<std::uint32_t>(c.value);
    std::memcpy(LEFT_HALF(), &bits, 4);
    // With 0 as the last argument the conversion works on the bytes just loaded; the later tests
    // pass the index of a constant in the pool. The message number is returned positive here,
    // unlike the negated status of a fold.
    EXPECT_EQ(CONVERT_CONSTANT(c.source, c.target, 0), c.message);
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, c.message);
    if (c.message == 0) {
      EXPECT_EQ(read_left(c.target), c.expected);
    }
  }
}

TEST_F(Conversion, EveryPairOfTypes) {
  // 5 of each arithmetic type (5 + 3i for the complex ones), .TRUE. of each logical one.
  auto load = [](std::uint32_t type) {
    std::memset(LEFT_HALF(), 0, 16);
    switch (type) {
      case I1TYPE: PUT_BYTES(LEFT_HALF(), std::int8_t{5}); break;
      case I2TYPE: PUT_BYTES(LEFT_HALF(), std::int16_t{5}); break;
      case I4TYPE: PUT_BYTES(LEFT_HALF(), std::int32_t{5}); break;
      case R4TYPE: PUT_BYTES(LEFT_HALF(), 5.0f); break;
      case R8TYPE: PUT_BYTES(LEFT_HALF(), 5.0); break;
      case C8TYPE: PUT_BYTES(LEFT_HALF(), 5.0f), PUT_BYTES(LEFT_HALF(), 3.0f, 4); break;
      case C16TYPE: PUT_BYTES(LEFT_HALF(), 5.0), PUT_BYTES(LEFT_HALF(), 3.0, 8); break;
      default: PUT_BYTES(LEFT_HALF(), std::uint8_t{1}); break;
    }
  };
  // The loops step through consecutive type codes, so every pair is tried in both directions,
  // including each type with itself.
  for (std::uint32_t source = I1TYPE; source <= L4TYPE; ++source) {
    for (std::uint32_t target = I1TYPE; target <= L4TYPE; ++target) {
      SCOPED_TRACE(testing::Message() << source << " -> " << target);
      DRIVER.PENDING_MESSAGE = 0;
      // Both flags are cleared for each pair, since one set by an earlier conversion would be
      // taken for the result of this one.
      EXPR.COMPLEX_TRUNCATION = EXPR.DOUBLE_TRUNCATION = 0;
      load(source);
      const std::int32_t status = CONVERT_CONSTANT(source, target, 0);
      if (IS_LOGICAL_TYPE(source) != IS_LOGICAL_TYPE(target)) {
        EXPECT_EQ(status, 213);
        continue;
      }
      ASSERT_EQ(status, 0);
      EXPECT_EQ(read_left(target), IS_LOGICAL_TYPE(target) ? 1 : 5);
      if (target == C8TYPE) {
        EXPECT_EQ(GET_BYTES<float>(LEFT_HALF(), 4), IS_COMPLEX_TYPE(source) ? 3.0f : 0.0f);
      }
      if (target == C16TYPE) {
        EXPECT_EQ(GET_BYTES<double>(LEFT_HALF(), 8), IS_COMPLEX_TYPE(source) ? 3.0 : 0.0);
      }
      // The imaginary part is noted as lost, except where COMPLEX*16 narrows
      // further than DOUBLE PRECISION: that counts as double precision lost.
      const bool imaginary_lost = IS_COMPLEX_TYPE(source) && !IS_COMPLEX_TYPE(target);
      EXPECT_EQ(EXPR.COMPLEX_TRUNCATION, imaginary_lost && (source == C8TYPE || target == R8TYPE));
      // COMPLEX*16 to DOUBLE PRECISION sets only the complex flag, COMPLEX*16 to REAL*4 only the
      // double one, and COMPLEX*8 to INTEGER*4 only the complex one.
      EXPECT_EQ(EXPR.DOUBLE_TRUNCATION, (source == R8TYPE || source == C16TYPE) && target != R8TYPE && target != C16TYPE);
    }
  }
}

TEST_F(Conversion, RealsTruncateTowardZeroAndOutOfRangeRealsFail) {
  EXPECT_EQ(CONVERT_CONSTANT(R4TYPE, I4TYPE, enter(R4TYPE, -2.7f)), 0);
  EXPECT_EQ(left_value<std::int32_t>(), -2);
  EXPECT_EQ(CONVERT_CONSTANT(R8TYPE, I4TYPE, enter(R8TYPE, 3e9)), 28);
  EXPECT_EQ(CONVERT_CONSTANT(R8TYPE, I2TYPE, enter(R8TYPE, 40000.5)), 28);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN lies in no range, and turning one into an integer is undefined in C++, so it has to be
  // refused before the conversion is made.
  EXPECT_EQ(CONVERT_CONSTANT(R8TYPE, I4TYPE, enter(R8TYPE, nan)), 28);
}

TEST_F(Conversion, ComplexPartsMoveAndTruncationIsNoted) {
  struct Single {
    float re, im;
  };
  struct Double {
    double re, im;
  };
  // The index can be used for two conversions because the result goes to the accumulator and the
  // constant in the pool keeps its value.
  const std::int32_t c = enter(C8TYPE, Single{1.0f, 2.0f});
  EXPECT_EQ(CONVERT_CONSTANT(C8TYPE, R4TYPE, c), 0);
  EXPECT_EQ(left_value<float>(), 1.0f);
  EXPECT_EQ(EXPR.COMPLEX_TRUNCATION, 1);
  EXPECT_EQ(CONVERT_CONSTANT(C8TYPE, C16TYPE, c), 0);
  EXPECT_EQ(left_value<Double>().re, 1.0);
  EXPECT_EQ(left_value<Double>().im, 2.0);
  EXPECT_EQ(CONVERT_CONSTANT(C16TYPE, C8TYPE, enter(C16TYPE, Double{3.0, 4.0})), 0);
  EXPECT_EQ(left_value<Single>().im, 4.0f);
  EXPECT_EQ(EXPR.DOUBLE_TRUNCATION, 1);
  EXPECT_EQ(CONVERT_CONSTANT(R4TYPE, C8TYPE, enter(R4TYPE, 5.0f)), 0);
  EXPECT_EQ(left_value<Single>().re, 5.0f);
  EXPECT_EQ(left_value<Single>().im, 0.0f);
}

}  // namespace
