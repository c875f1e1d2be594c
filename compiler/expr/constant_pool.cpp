// The constant pool's entries and compile-time folding. Constants are the
// raw little-endian bytes of their type, four to a pool word; folding works
// on the two 16-byte halves of the constant accumulator in the arithmetic of
// the target: 16-bit integers for INTEGER*1 and INTEGER*2, 32-bit integers,
// IEEE single and double precision, complex products and quotients as the
// run-time library forms them.
#include <cmath>
#include <complex>
#include <limits>

#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "platform/complex_arithmetic.h"

namespace korvo {
namespace {

constexpr std::int32_t OUT_OF_RANGE = 185;   // "Constant expression value out of range for data type"
constexpr std::int32_t DIVIDE_BY_ZERO = 265;  // "Expression contains divide by zero"
constexpr std::int32_t QUOTIENT_IS_ZERO = 410;  // "*WResult of constant integer division is zero"
// Beyond this many factors a power is formed by repeated squaring.
constexpr std::int64_t LONGEST_PRODUCT = 4096;

// Clearing all 16 bytes first keeps the remains of a longer earlier constant out of the half when
// a shorter type is loaded.
void load_half(unsigned char* half, std::uint32_t type, std::int32_t index) {
  std::memset(half, 0, 16);
  LOAD_POOL_BYTES(index, half, TYPE_SIZE[type & 0xF]);
}

// Returns the nonzero value it stores, for example -185 for message 185, so a folding routine can
// report, mark the statement and leave in one return statement.
std::int32_t fail(std::int32_t number) {
  REPORT_ERROR(number);
  DRIVER.PENDING_MESSAGE = -number;
  return -number;
}

// ---- Integers ----------------------------------------------------------------

// Short integers (INTEGER*1 and INTEGER*2, and the logical types of their
// sizes) are computed in 16 bits, the others in 32.
bool is_short(std::uint32_t type) { return TYPE_SIZE[type] < 4; }

// Reads by size and extends the sign: a one-byte FF gives -1. Logical types are read the same way
// as integers of their size.
std::int64_t read_integer(const unsigned char* half, std::uint32_t type) {
  switch (TYPE_SIZE[type]) {
    case 1: return GET_BYTES<std::int8_t>(half);
    case 2: return GET_BYTES<std::int16_t>(half);
    default: return GET_BYTES<std::int32_t>(half);
  }
}

// One-byte types are tested against the 16-bit range. An INTEGER*1 result of 200 therefore passes,
// and write_integer then keeps its low byte, which reads back as -56.
bool fits(std::int64_t value, std::uint32_t type) {
  return is_short(type) ? value >= -32768 && value <= 32767 : value >= INT32_MIN && value <= INT32_MAX;
}

// Stores a value that fits 16 or 32 bits; a one-byte type keeps the low byte.
void write_integer(unsigned char* half, std::uint32_t type, std::int64_t value) {
  std::memset(half, 0, 16);
  switch (TYPE_SIZE[type]) {
    case 1: PUT_BYTES(half, static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF))); break;
    case 2: PUT_BYTES(half, static_cast<std::int16_t>(value)); break;
    default: PUT_BYTES(half, static_cast<std::int32_t>(value)); break;
  }
}

// Operands are widened to 64 bits, so a sum, product or negation of 32-bit values cannot overflow
// before fits() examines it. The result replaces the left operand; on failure the left half keeps
// its old value.
std::int32_t fold_integer(std::int32_t operation, std::uint32_t type) {
  std::int64_t left = read_integer(LEFT_HALF(), type);
  std::int64_t right = read_integer(RIGHT_HALF(), type);
  std::int64_t result = 0;
  switch (operation) {
    case FOLD_ADD: result = left + right; break;
    case FOLD_SUBTRACT: result = left - right; break;
    case FOLD_MULTIPLY: result = left * right; break;
    case FOLD_NEGATE: result = -left; break;
    case FOLD_DIVIDE:
      if (right == 0) return fail(DIVIDE_BY_ZERO);
      // A nonzero dividend smaller in magnitude than the divisor gives 0, as in 3 / 4. This is
      // only reported: fail() is not called, and folding goes on with the result 0.
      if (left != 0 && (left < 0 ? -left : left) < (right < 0 ? -right : right) &&
          !(type == I4TYPE && left == INT32_MIN))
        REPORT_ERROR(QUOTIENT_IS_ZERO);
      result = left / right;
      break;
    default: return fail(OUT_OF_RANGE);
  }
  // Only short sums and differences may wrap; products, quotients and negations still go through
  // the range test unchanged.
  bool wraps = (operation == FOLD_ADD || operation == FOLD_SUBTRACT) && is_short(type) &&
               (EXPR.SYNTHESISED_STATEMENT || CODEGEN.OPTIMISATION_PASS == 2);
  // Must come before fits(): 32767 + 1 becomes -32768 here and is accepted, where it would
  // otherwise be reported as out of range.
  if (wraps) result = static_cast<std::int16_t>(static_cast<std::uint16_t>(result & 0xFFFF));
  if (!fits(result, type)) return fail(OUT_OF_RANGE);
  write_integer(LEFT_HALF(), type, result);
  return 0;
}

// ---- Reals and complex values ----------------------------------------------

template <class Real>
std::complex<Real> read_complex(const unsigned char* half) {
  return {GET_BYTES<Real>(half), GET_BYTES<Real>(half, sizeof(Real))};
}

template <class Real>
void write_complex(unsigned char* half, std::complex<Real> value) {
  PUT_BYTES(half, value.real());
  PUT_BYTES(half, value.imag(), sizeof(Real));
}

template <class Real>
bool finite(std::complex<Real> value) {
  return std::isfinite(value.real()) && std::isfinite(value.imag());
}

// A value of the type's precision, an overflow made infinite explicitly.
template <class Real>
Real narrow(long double value) {
  // Converting a finite value beyond the range of Real is undefined in C++, so the infinity is
  // chosen by hand. Callers then detect the overflow with finite(). NaN and infinite values go
  // through the plain conversion.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<Real>::max())
    return value < 0 ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
  return static_cast<Real>(value);
}

template <class Real>
std::complex<Real> multiply(std::complex<Real> a, std::complex<Real> b, bool complex) {
  // Real operands use a plain product in their own precision. The complex path forms its parts in
  // extended precision and narrows each one afterwards.
  if (!complex) return {a.real() * b.real(), 0};
  platform::ExtendedComplex product = platform::CMPY({a.real(), a.imag()}, {b.real(), b.imag()});
  return {narrow<Real>(product.real()), narrow<Real>(product.imag())};
}

template <class Real>
std::complex<Real> divide(std::complex<Real> a, std::complex<Real> b, bool complex) {
  if (!complex) return {a.real() / b.real(), 0};
  platform::ExtendedComplex quotient = platform::CDIV({a.real(), a.imag()}, {b.real(), b.imag()});
  return {narrow<Real>(quotient.real()), narrow<Real>(quotient.imag())};
}

// Real and complex types share this code, a real being a complex value with imaginary part 0. The
// result goes to the left half.
template <class Real>
std::int32_t fold_real(std::int32_t operation, bool complex) {
  std::complex<Real> left = read_complex<Real>(LEFT_HALF());
  std::complex<Real> right = read_complex<Real>(RIGHT_HALF());
  // When the caller passes operands already in the accumulator, the bytes after a real value may
  // hold anything, so they must not count as an imaginary part.
  if (!complex) left.imag(0), right.imag(0);
  std::complex<Real> result;
  switch (operation) {
    case FOLD_ADD: result = left + right; break;
    case FOLD_SUBTRACT: result = left - right; break;
    case FOLD_MULTIPLY: result = multiply(left, right, complex); break;
    case FOLD_NEGATE: result = -left; break;
    case FOLD_DIVIDE:
      // The comparison also holds for negative zero, and a complex divisor is refused only if both
      // parts are zero.
      if (right == std::complex<Real>{}) return fail(DIVIDE_BY_ZERO);
      result = divide(left, right, complex);
      break;
    default: return fail(OUT_OF_RANGE);
  }
  // Only an overflow caused by the operation itself is an error, such as 3E38 + 3E38 in single
  // precision. If an operand was already infinite or NaN, the result is stored as it comes.
  if (finite(left) && finite(right) && !finite(result)) return fail(OUT_OF_RANGE);
  std::memset(LEFT_HALF(), 0, 16);
  write_complex(LEFT_HALF(), complex ? result : std::complex<Real>{result.real(), 0});
  return 0;
}

std::int32_t fold_floating(std::int32_t operation, std::uint32_t type) {
  switch (type) {
    case R4TYPE: return fold_real<float>(operation, false);
    case R8TYPE: return fold_real<double>(operation, false);
    case C8TYPE: return fold_real<float>(operation, true);
    default: return fold_real<double>(operation, true);
  }
}

// ---- Powers ------------------------------------------------------------------

std::int32_t integer_power(std::int64_t base, std::int64_t exponent, std::uint32_t type) {
  // The cases 1, 0 and -1 are settled first, since powers of 1 and -1 never leave the range and
  // would keep the loop below running for the whole exponent. Because the exponent is tested
  // first, 0 ** 0 gives 1.
  std::int64_t result = 1;
  if (exponent == 1) {
    result = base;
  } else if (exponent == 0 || base == 1) {
    result = 1;
  } else if (base == -1) {
    // For an odd negative exponent the remainder is -1, which still counts as true, so (-1) **
    // (-3) is -1.
    result = exponent % 2 ? -1 : 1;
  } else if (exponent < 0) {
    // With a base of magnitude 2 or more, a negative power is a fraction and truncates to 0, as 2
    // ** (-1) does. A zero base would mean dividing by zero and is refused.
    if (base == 0) return fail(OUT_OF_RANGE);
    result = 0;
  } else {
    // Any other base leaves the range within 32 factors; 0 stays 0.
    result = base;
    // Testing the range after each factor keeps result within 32 bits, so the next product always
    // fits in 64. For INTEGER*4, 2 ** 40 stops as soon as result reaches 2 ** 31.
    for (std::int64_t k = 1; k < exponent && result != 0; ++k) {
      result *= base;
      if (!fits(result, type)) return fail(OUT_OF_RANGE);
    }
  }
  write_integer(LEFT_HALF(), type, result);
  return 0;
}

// Forms the power for the magnitude of the exponent, then takes the reciprocal if the exponent is
// negative. An exponent of 0 skips every branch and leaves 1, even for a zero base.
template <class Real>
std::int32_t floating_power(std::int64_t exponent, bool complex) {
  using Value = std::complex<Real>;
  Value base = read_complex<Real>(LEFT_HALF());
  if (!complex) base.imag(0);
  const Value one{1, 0};
  const std::int64_t count = exponent < 0 ? -exponent : exponent;
  Value result = one;
  if (exponent == 1 || (exponent != 0 && base == one)) {
    result = base;
  } else if (exponent != 0 && base == Value{-1, 0}) {
    result = count % 2 ? base : one;
  } else if (exponent != 0) {
    if (exponent < 0 && base == Value{}) return fail(OUT_OF_RANGE);
    if (count <= LONGEST_PRODUCT) {
      result = base;
      // Zero and non-finite values end the loop early, since further factors would not bring back
      // a usable value.
      for (std::int64_t k = 1; k < count && finite(result) && result != Value{}; ++k)
        result = multiply(result, base, complex);
    } else {
      Value factor = base;
      // Each binary digit of count that is 1 multiplies in the matching square: 5 is 101 in binary
      // and would take base and base ** 4. The square formed after the highest digit is not used.
      for (std::int64_t rest = count; rest > 0 && finite(result); rest >>= 1) {
        if (rest & 1) result = multiply(result, factor, complex);
        factor = multiply(factor, factor, complex);
      }
    }
    // Must precede the reciprocal, which would turn an infinite real power into a harmless-looking
    // 0. In single precision 10.0 ** (-50) is therefore reported, because 10.0 ** 50 overflows.
    if (!finite(result)) return fail(OUT_OF_RANGE);
    if (exponent < 0) result = divide(one, result, complex);
    // Catches a real power that underflowed to 0 and whose reciprocal is infinite, such as 0.1 **
    // (-50) in single precision.
    if (!finite(result)) return fail(OUT_OF_RANGE);
  }
  std::memset(LEFT_HALF(), 0, 16);
  write_complex(LEFT_HALF(), result);
  return 0;
}

// The exponent keeps its own type and is read as an integer of that size, so it must be an integer
// constant. Only the base is converted to the result type.
std::int32_t fold_power(std::uint32_t base_type, std::uint32_t exponent_type, std::uint32_t result_type) {
  std::int64_t exponent = read_integer(RIGHT_HALF(), exponent_type);
  if (base_type != result_type)
    if (std::int32_t failed = CONVERT_CONSTANT(base_type, result_type, 0)) return fail(failed);
  switch (result_type) {
    case R4TYPE: return floating_power<float>(exponent, false);
    case R8TYPE: return floating_power<double>(exponent, false);
    case C8TYPE: return floating_power<float>(exponent, true);
    case C16TYPE: return floating_power<double>(exponent, true);
    default: return integer_power(read_integer(LEFT_HALF(), result_type), exponent, result_type);
  }
}

// ---- Comparison --------------------------------------------------------------

void set_comparison(bool less, bool equal, bool unordered) {
  // All three flags are set each time, so none survives from an earlier comparison. For ordered
  // values "greater" has no flag of its own: comparing 3 with 2 leaves all three at 0.
  EXPR.LESS_FLAG = less;
  EXPR.EQUAL_FLAG = equal;
  EXPR.UNORDERED_FLAG = unordered;
}

template <class Real>
void compare_reals(Real a, Real b) {
  set_comparison(a < b, a == b, std::isnan(a) || std::isnan(b));
}

// Complex values are only ever compared for equality, part by part.
template <class Real>
void compare_complex(const unsigned char* left, const unsigned char* right) {
  const bool equal = GET_BYTES<Real>(left) == GET_BYTES<Real>(right) &&
                     GET_BYTES<Real>(left, sizeof(Real)) == GET_BYTES<Real>(right, sizeof(Real));
  set_comparison(false, equal, false);
}

// Both halves must already hold the same type; FOLD_CONSTANT_OP converts them first. Integers and
// logicals take the default branch.
void compare(std::uint32_t type) {
  const unsigned char* left = LEFT_HALF();
  const unsigned char* right = RIGHT_HALF();
  switch (type) {
    case R4TYPE: compare_reals(GET_BYTES<float>(left), GET_BYTES<float>(right)); break;
    case R8TYPE: compare_reals(GET_BYTES<double>(left), GET_BYTES<double>(right)); break;
    case C8TYPE: compare_complex<float>(left, right); break;
    case C16TYPE: compare_complex<double>(left, right); break;
    default: {
      std::int64_t a = read_integer(left, type);
      std::int64_t b = read_integer(right, type);
      set_comparison(a < b, a == b, false);
    }
  }
}

}  // namespace

// Byte k lies in word index + k / 4, lowest byte first: for index 10, byte 5 is bits 8 to 15 of
// word 11. Bytes of words outside the pool are delivered as 0.
void LOAD_POOL_BYTES(std::int32_t index, void* bytes, std::int32_t count) {
  auto* out = static_cast<unsigned char*>(bytes);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t word = index + k / 4;
    out[k] = word >= 1 && word <= CONSTANT_POOL_SIZE ? static_cast<unsigned char>(POOL_BITS(word) >> (8 * (k % 4))) : 0;
  }
}

// Enters the first LENGTH bytes of the left half, so callers must set both beforehand. An equal
// entry of the current expression is reused, otherwise new words are reserved.
std::int32_t FIND_OR_ADD_CONSTANT() {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  const std::int32_t length = accumulator.LENGTH < 1 ? 1 : accumulator.LENGTH;
  const std::int32_t words = (length + 3) / 4;
  const unsigned char* value = LEFT_HALF();
  // Any word may start a match, even one inside a longer constant, and only length bytes are
  // compared. A one-byte 5 can thus share the word of an INTEGER*4 261, so readers must take no
  // more bytes than their type has.
  for (std::int32_t i = EXPR.EXPRESSION_CONSTANTS_START; i >= 1 && i + words <= DRIVER.STKPT; ++i) {
    std::int32_t k = 0;
    while (k < length && static_cast<unsigned char>(POOL_BITS(i + k / 4) >> (8 * (k % 4))) == value[k]) ++k;
    if (k == length) return accumulator.RESULT_INDEX = i;
  }
  std::int32_t index = RESERVE_CONSTANT_WORDS(words);
  for (std::int32_t w = 0; w < words; ++w) {
    std::uint32_t bits = 0;
    // Bytes beyond length stay 0 in the last word.
    for (std::int32_t k = 4 * w; k < length && k < 4 * w + 4; ++k) bits |= std::uint32_t{value[k]} << (8 * (k % 4));
    SET_POOL_BITS(index + w, bits);
  }
  CHECK_STACK_ROOM();
  return accumulator.RESULT_INDEX = index;
}

// An index of 0 means that the operand is already in its half. The result stays in the left half,
// or in the flags for FOLD_COMPARE, and is not entered in the pool. Returns 0 on success and
// leaves the message number in PENDING_MESSAGE on failure through fail().
std::int32_t FOLD_CONSTANT_OP(std::int32_t operation, std::uint32_t left_type, std::uint32_t right_type,
                              std::int32_t left_index, std::int32_t right_index) {
  EXPR.RANGE_FAILURE = 0;
  left_type &= 0xF;
  right_type &= 0xF;
  if (left_index != 0) load_half(LEFT_HALF(), left_type, left_index);
  if (right_index != 0) load_half(RIGHT_HALF(), right_type, right_index);
  // Changes the sign of the imaginary part only, at byte 4 or 8. Constants of other types stay as
  // they are.
  if (operation == FOLD_CONJUGATE) {
    if (left_type == C8TYPE) PUT_BYTES(LEFT_HALF(), -GET_BYTES<float>(LEFT_HALF(), 4), 4);
    if (left_type == C16TYPE) PUT_BYTES(LEFT_HALF(), -GET_BYTES<double>(LEFT_HALF(), 8), 8);
    return 0;
  }
  // Negation has one operand, so whatever type was passed for the right one must not influence the
  // result type.
  if (operation == FOLD_NEGATE) right_type = left_type;
  // The operand with the higher type code decides the common type, so this choice depends on the
  // numeric order of the codes.
  std::uint32_t type = left_type > right_type ? left_type : right_type;
  if (type == NO_TYPE || type == CHTYPE) return fail(213);
  // Has to come before the conversions below, which would turn an integer exponent into the type
  // of a real base.
  if (operation == FOLD_POWER) return fold_power(left_type, right_type, type);
  if (left_type != type)
    if (std::int32_t failed = CONVERT_CONSTANT_VALUE(left_type, type, nullptr)) return fail(failed);
  if (right_type != type) {
    // The right operand is converted in its own half.
    unsigned char saved[16];
    // CONVERT_CONSTANT_VALUE works on the left half, so the left operand is set aside while the
    // right one passes through it. The converted bytes must be copied back to the right half
    // before the left operand is restored.
    std::memcpy(saved, LEFT_HALF(), 16);
    std::memcpy(LEFT_HALF(), RIGHT_HALF(), 16);
    std::int32_t failed = CONVERT_CONSTANT_VALUE(right_type, type, nullptr);
    std::memcpy(RIGHT_HALF(), LEFT_HALF(), 16);
    std::memcpy(LEFT_HALF(), saved, 16);
    if (failed != 0) return fail(failed);
  }
  if (operation == FOLD_COMPARE) {
    compare(type);
    return 0;
  }
  if (type <= I4TYPE || IS_LOGICAL_TYPE(type)) return fold_integer(operation, type);
  return fold_floating(operation, type);
}

// Masks the word to the size of the type and extends the sign. This matters for short constants,
// which may share a word whose upper bytes belong to a longer one.
std::int32_t CONSTANT_INTEGER(std::uint32_t type, std::int32_t index) {
  switch (TYPE_SIZE[type & 0xF]) {
    case 1: return static_cast<std::int8_t>(POOL_BITS(index) & 0xFF);
    case 2: return static_cast<std::int16_t>(POOL_BITS(index) & 0xFFFF);
    default: return static_cast<std::int32_t>(POOL_BITS(index));
  }
}

std::int32_t CONSTANT_WORD_VALUE(const Word* operand) {
  return CONSTANT_INTEGER(OPERAND_TYPE(operand[0]), POOL_INDEX_OF(operand));
}

// The value is not range-checked: 40000 entered as INTEGER*2 becomes -25536. The type must be a
// bare type code, because it indexes TYPE_SIZE unmasked. The left half is overwritten.
std::int32_t ENTER_INTEGER_CONSTANT(std::uint32_t type, std::int64_t value) {
  write_integer(LEFT_HALF(), type, value);
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type];
  return FIND_OR_ADD_CONSTANT();
}

// Tests the bytes, not the numeric value, so a real negative zero does not count as zero because
// its sign bit is set.
bool CONSTANT_IS_ZERO(std::uint32_t type, std::int32_t index) {
  unsigned char bytes[16] = {};
  LOAD_POOL_BYTES(index, bytes, TYPE_SIZE[type & 0xF]);
  for (unsigned char byte : bytes)
    if (byte != 0) return false;
  return true;
}

namespace {

// The value 1 of each arithmetic type.
void write_one(unsigned char* half, std::uint32_t type) {
  // The cleared half supplies the zero imaginary part of a complex 1. It also lets a single low
  // byte serve for every integer size, as the bytes are little-endian.
  std::memset(half, 0, 16);
  switch (type) {
    case R4TYPE:
    case C8TYPE: PUT_BYTES(half, 1.0f); break;
    case R8TYPE:
    case C16TYPE: PUT_BYTES(half, 1.0); break;
    default: PUT_BYTES(half, std::uint8_t{1}); break;
  }
}

}  // namespace

// Compares only as many bytes as the type has. For a complex type this includes the imaginary
// part, which must be positive zero.
bool CONSTANT_IS_ONE(std::uint32_t type, std::int32_t index) {
  unsigned char one[16];
  unsigned char bytes[16] = {};
  write_one(one, type & 0xF);
  LOAD_POOL_BYTES(index, bytes, TYPE_SIZE[type & 0xF]);
  return std::memcmp(one, bytes, static_cast<std::size_t>(TYPE_SIZE[type & 0xF])) == 0;
}

// Zero bytes represent 0 in integer, real and complex types alike, so no case by type is needed.
// Like ENTER_ONE, this destroys the value in the left half.
std::int32_t ENTER_ZERO(std::uint32_t type) {
  std::memset(LEFT_HALF(), 0, 16);
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type & 0xF];
  return FIND_OR_ADD_CONSTANT();
}

std::int32_t ENTER_ONE(std::uint32_t type) {
  write_one(LEFT_HALF(), type & 0xF);
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[type & 0xF];
  return FIND_OR_ADD_CONSTANT();
}

}  // namespace korvo
