// Compile-time conversion between data types. A constant is converted by the
// elementary steps that the step table gives for its pair of types, applied
// in a fixed order to the 16-byte value; any other operand is wrapped in a
// Type conversion record.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

constexpr std::int32_t ILLEGAL_CONVERSION = 213;  // "%1requires an illegal data type conversion"
constexpr std::int32_t OUT_OF_RANGE = 28;         // "Constant expression value out of range for required conversion"

// Step bits.
enum : std::uint16_t {
  // The bits are listed in the order in which apply_steps carries them out, not by value. Row 4,
  // column 3 of the table holds 0xC00 = 0x800 + 0x400, so a 32-bit integer becomes a single by way
  // of a double.
  ILLEGAL = 0x8000,
  WIDEN_IMAGINARY = 0x0008,
  DOUBLE_TRUNCATED = 0x4000,
  COMPLEX_TRUNCATED = 0x2000,
  EXTEND_8_TO_16 = 0x0001,
  EXTEND_16_TO_32 = 0x1000,
  INTEGER_TO_DOUBLE = 0x0800,
  DOUBLE_TO_SINGLE = 0x0400,
  NARROW_IMAGINARY = 0x0010,
  DOUBLE_TO_INTEGER = 0x0200,
  SINGLE_TO_INTEGER = 0x0100,
  CHECK_16 = 0x0080,
  CHECK_8 = 0x0002,
  SINGLE_TO_DOUBLE = 0x0040,
  ZERO_SINGLE_IMAGINARY = 0x0020,
  ZERO_DOUBLE_IMAGINARY = 0x0004,
};

// Row: target type, column: source type, types 1 to 10.
constexpr std::uint16_t CONVERSION_STEP_TABLE[10][10] = {
    {0, 0x2, 0x82, 0x182, 0x4282, 0x2182, 0x4282, 0x8000, 0x8000, 0x8000},
    {0x1, 0, 0x80, 0x180, 0x4280, 0x2180, 0x4280, 0x8000, 0x8000, 0x8000},
    {0x1001, 0x1000, 0, 0x100, 0x4200, 0x2100, 0x4200, 0x8000, 0x8000, 0x8000},
    {0x1C01, 0x1C00, 0xC00, 0, 0x4400, 0x2000, 0x4400, 0x8000, 0x8000, 0x8000},
    {0x1801, 0x1800, 0x800, 0x40, 0, 0x2040, 0x2000, 0x8000, 0x8000, 0x8000},
    {0x1C21, 0x1C20, 0xC20, 0x20, 0x4420, 0, 0x4410, 0x8000, 0x8000, 0x8000},
    {0x1805, 0x1804, 0x804, 0x44, 0x4, 0x48, 0, 0x8000, 0x8000, 0x8000},
    {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0, 0x2, 0x82},
    {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x1, 0, 0x80},
    {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x1001, 0x1000, 0},
};

float to_single(double value) {
  // A finite double beyond the range of float becomes an infinity of the same sign, since a plain
  // cast of it has no defined result. No range failure is raised for it.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
    return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Truncation toward zero; a value outside the 32-bit range fails.
bool to_integer(double value, std::int32_t& result) {
  // The limits apply to the value before truncation, so -2147483648.5 still passes and gives
  // -2147483648. A NaN fails both comparisons and is refused, with the result left untouched.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  result = static_cast<std::int32_t>(value);
  return true;
}

// Applies the steps to the value; answers 0 or the message number.
std::int32_t apply_steps(unsigned char* value, std::uint16_t steps) {
  // An illegal pair leaves the value, the truncation flags and RANGE_FAILURE as they were.
  if (steps & ILLEGAL) return ILLEGAL_CONVERSION;
  bool range_failure = false;
  const bool based = DRIVER.BASED_CONSTANT != 0;
  // The single imaginary part in bytes 4 to 7 must be moved out to bytes 8 to 15 first, because
  // SINGLE_TO_DOUBLE later writes the real part over bytes 0 to 7.
  if (steps & WIDEN_IMAGINARY) PUT_BYTES(value, static_cast<double>(GET_BYTES<float>(value, 4)), 8);
  if (steps & DOUBLE_TRUNCATED) EXPR.DOUBLE_TRUNCATION = 1;
  if (steps & COMPLEX_TRUNCATED) EXPR.COMPLEX_TRUNCATION = 1;
  if (steps & EXTEND_8_TO_16) PUT_BYTES(value, static_cast<std::int16_t>(GET_BYTES<std::int8_t>(value)));
  if (steps & EXTEND_16_TO_32) PUT_BYTES(value, static_cast<std::int32_t>(GET_BYTES<std::int16_t>(value)));
  if (steps & INTEGER_TO_DOUBLE) PUT_BYTES(value, static_cast<double>(GET_BYTES<std::int32_t>(value)));
  if (steps & DOUBLE_TO_SINGLE) {
    float single = to_single(GET_BYTES<double>(value));
    // The single fills half of the old double; the other half is cleared so that no remains of it
    // stay in the value.
    PUT_BYTES(value, std::uint32_t{0}, 4);
    PUT_BYTES(value, single);
  }
  // This must follow DOUBLE_TO_SINGLE, which reads the real part from bytes 0 to 7 and would
  // otherwise find its upper half replaced.
  if (steps & NARROW_IMAGINARY) PUT_BYTES(value, to_single(GET_BYTES<double>(value, 8)), 4);
  if (steps & (DOUBLE_TO_INTEGER | SINGLE_TO_INTEGER)) {
    double real = steps & DOUBLE_TO_INTEGER ? GET_BYTES<double>(value) : GET_BYTES<float>(value);
    std::int32_t integer = 0;
    // On failure 0 is stored and the later width checks pass it, but range_failure stays set.
    if (!to_integer(real, integer)) range_failure = true;
    PUT_BYTES(value, integer);
  }
  if (steps & CHECK_16) {
    auto word = GET_BYTES<std::int32_t>(value);
    auto upper = static_cast<std::uint32_t>(word) >> 16;
    // A based constant is judged as a bit pattern: 65535 has upper half 0 and is accepted for 16
    // bits, whereas a decimal 65535 exceeds 32767 and fails. The check stores nothing; narrowing
    // just uses fewer bytes of the value.
    if (based ? upper != 0 && upper != 0xFFFF : word < -32768 || word > 32767) range_failure = true;
  }
  // Going from 32 to 8 bits needs both checks: 65541 leaves 5 in its low half, which passes here,
  // and is caught by CHECK_16 alone.
  if (steps & CHECK_8) {
    auto half = GET_BYTES<std::int16_t>(value);
    auto upper = static_cast<std::uint16_t>(half) >> 8;
    if (based ? upper != 0 && upper != 0xFF : half < -128 || half > 127) range_failure = true;
  }
  if (steps & SINGLE_TO_DOUBLE) PUT_BYTES(value, static_cast<double>(GET_BYTES<float>(value)));
  if (steps & ZERO_SINGLE_IMAGINARY) PUT_BYTES(value, std::uint32_t{0}, 4);
  if (steps & ZERO_DOUBLE_IMAGINARY) PUT_BYTES(value, std::uint64_t{0}, 8);
  EXPR.RANGE_FAILURE = range_failure;
  return range_failure ? OUT_OF_RANGE : 0;
}

// Equal types succeed before the range test, so a type without a table row can still be converted
// to itself. The range test also keeps both table indexes within 0 to 9. PENDING_MESSAGE is
// written on failure and otherwise keeps its earlier content.
std::int32_t convert(std::uint32_t source, std::uint32_t target, unsigned char* value) {
  if (source == target) return 0;
  std::int32_t failure = ILLEGAL_CONVERSION;
  if (source >= I1TYPE && source <= L4TYPE && target >= I1TYPE && target <= L4TYPE)
    failure = apply_steps(value, CONVERSION_STEP_TABLE[target - 1][source - 1]);
  if (failure != 0) DRIVER.PENDING_MESSAGE = failure;
  return failure;
}

}  // namespace

// Pool index 0 means that the value already lies in LEFT_HALF. The result is left there too, and
// the pool entry is not changed.
std::int32_t CONVERT_CONSTANT(std::uint32_t source_type, std::uint32_t target_type, std::int32_t pool_index) {
  // The constant is read for the size of its type, not beyond it.
  if (pool_index != 0) {
    std::memset(LEFT_HALF(), 0, 16);
    LOAD_POOL_BYTES(pool_index, LEFT_HALF(), TYPE_SIZE[source_type & 0xF]);
  }
  return convert(source_type & 0xF, target_type & 0xF, LEFT_HALF());
}

// A null pointer converts what LEFT_HALF already holds. Otherwise 16 bytes must be readable,
// whatever the size of the source type.
std::int32_t CONVERT_CONSTANT_VALUE(std::uint32_t source_type, std::uint32_t target_type, const void* value) {
  if (value) std::memcpy(LEFT_HALF(), value, 16);
  return convert(source_type & 0xF, target_type & 0xF, LEFT_HALF());
}

void CONVERT_OPERAND_TYPE(std::uint32_t target_type, Word* operand) {
  const Word descriptor = operand[0];
  if (OPERAND_TYPE(descriptor) == target_type) return;
  if (IS_CONSTANT(descriptor)) {
    // On failure the operand keeps its old type and value, and the message is left pending.
    if (CONVERT_CONSTANT(OPERAND_TYPE(descriptor), target_type, POOL_INDEX_OF(operand)) != 0) return;
    EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[target_type];
    // The new descriptor carries no LITERAL_BIT, so a converted constant no longer counts as
    // written in the source.
    SET_OPERAND(operand, DESCRIPTOR(target_type, CONSTANT_OPERAND), FIND_OR_ADD_CONSTANT());
    return;
  }
  Word inner[2] = {descriptor, operand[1]};
  Word* record = IS_DOWN(descriptor) ? RECORD_OF(operand) : nullptr;
  Word* saved_record = EXPR.CURRENT_RECORD;
  // With a 16-bit operand converted to 32 bits and now wanted as double, the new record converts
  // the 16-bit operand directly. A real inner operand does not qualify: 2.7 made integer and then
  // double must give 2.0, not 2.7.
  if (record && RECORD_KIND(record) == TYPE_CONVERSION_RECORD && IS_INTEGER_TYPE(OPERAND_TYPE(OPERAND(record, 1)[0]))) {
    // A conversion of a converted integer converts the original operand.
    inner[0] = OPERAND(record, 1)[0];
    inner[1] = OPERAND(record, 1)[1];
    if (OPERAND_TYPE(inner[0]) == target_type) {
      SET_OPERAND(operand, inner[0], inner[1]);
      return;
    }
  } else if (record && RECORD_KIND(record) == MULTIPLICATION_RECORD && OPERAND_COUNT(record) == 2 &&
             target_type == I4TYPE &&
             std::max(OPERAND_TYPE(OPERAND(record, 1)[0]), OPERAND_TYPE(OPERAND(record, 2)[0])) == I2TYPE) {
    // A product of two short integers is formed as a 32-bit result.
    Word* copy = DUPLICATE_TREE_RECORD(record, 2);
    // The change is made on a copy, so other users of the original product keep their 16-bit
    // record. The test wants a larger operand type of exactly I2TYPE; 300 * 200 = 60000 then fits
    // the result.
    copy[0] = HEADER(I4TYPE, SPECIAL_MULTIPLY_RECORD);
    EXPR.CURRENT_RECORD = copy;
    SHARE_RECORD();
    SET_OPERAND(operand, DESCRIPTOR(I4TYPE, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
    EXPR.CURRENT_RECORD = saved_record;
    return;
  }
  Word* conversion = MAKE_TREE_RECORD(target_type, TYPE_CONVERSION_RECORD, 1);
  SET_OPERAND(OPERAND(conversion, 1), inner[0], inner[1]);
  EXPR.CURRENT_RECORD = conversion;
  SHARE_RECORD();
  // SHARE_RECORD works on CURRENT_RECORD, so the record is read back from there rather than from
  // the local pointer, and the caller's current record is restored afterwards.
  SET_OPERAND(operand, DESCRIPTOR(target_type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
  EXPR.CURRENT_RECORD = saved_record;
}

}  // namespace korvo
