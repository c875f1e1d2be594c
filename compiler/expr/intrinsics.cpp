// Intrinsic functions: the name lookup, the result types under the
// default-size options, the run-time routine names, and the resolution of
// a reference from its generic name to the specific form, compiled in line
// as a record of the class's kind or as a call of a run-time routine.
#include <algorithm>
#include <string>

#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/intrinsic_table.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

constexpr std::int32_t NON_ANSI_NAME = 334;
// Reported for each reference to such a name in INTRINSIC_REF, whereas NON_ANSI_NAME is reported
// once the name is recognised in LOOKUP_INTRINSIC. Both are silenced by the noansi option.
constexpr std::int32_t NOT_STANDARD_NAME = 257;
constexpr std::int32_t MAY_NOT_BE_PASSED = 256;
constexpr std::int32_t INVALID_ARGUMENTS = 145;
constexpr std::int32_t INVALID_DO_EXPRESSION = 178;
// Passed to REPORT_ERROR, after which compilation of the reference goes on. The codes given to
// SET_PENDING are instead followed by a return.
constexpr std::int32_t ARGUMENT_CONVERTED = 188;
constexpr std::int32_t COMPLEX16_EXTENSION = 273;
constexpr std::int32_t UNIMPLEMENTED = 372;
constexpr std::int32_t SHIFT_OUT_OF_RANGE = 147;
constexpr std::int32_t ICHAR_LENGTH = 279;
constexpr Word CHAR_ARGUMENT_FAILURE = 3;  // run-time failure: CHAR outside 0-255
constexpr std::int32_t INVALID_TARGET = 207;

// Routine classes of in-line intrinsics passed as arguments, keyed by the
// form word's result code and the class.
struct ArgumentClass {
  // The code as it stands in the form word, before INTRINSIC_RESULT_TYPE turns it into a type.
  std::int32_t code;
  std::int32_t intrinsic_class;
  std::int32_t routine_class;
};
// An in-line intrinsic has no routine class of its own, so one is looked up when its name is
// passed on. The class alone isn't enough: IABS, ABS and DABS share class 15 and are told apart by
// codes 12, 14 and 5, giving 58, 62 and 59.
constexpr std::array<ArgumentClass, 21> INTRINSIC_ARGUMENT_CLASSES = {{
    {14, 37, 60}, {5, 37, 59}, {12, 32, 63}, {12, 15, 58}, {14, 15, 62}, {5, 15, 59}, {12, 23, 63},
    {14, 51, 60}, {5, 52, 59}, {5, 53, 59}, {12, 18, 63}, {14, 16, 60}, {1, 17, 56}, {14, 45, 62},
    {5, 48, 59}, {14, 46, 62}, {5, 49, 59}, {14, 47, 62}, {5, 50, 59}, {5, 16, 59}, {7, 17, 59},
}};

// Run-time routines with their x87 and Weitek variants; "VOID": none.
struct RoutineVariants {
  // Must equal what routine_name produces, cut to six characters with the "@" included: DATAN2
  // appears as DATN2@ and ALOG10 as ALOG1@.
  std::string_view routine;
  std::string_view x87;
  std::string_view weitek;
};
// Single and double routines often share one x87 variant, as ATAN@ and DATAN@ share ATAN@X, while
// the other column keeps them apart. A routine without a row here keeps its own name.
constexpr std::array<RoutineVariants, 36> INTRINSIC_ROUTINE_TABLE = {{
    {"ALOG@", "ALOG@X", "WALOG@"},   {"ATAN@", "ATAN@X", "WATAN@"},     {"COS@", "COS@X", "WCOS@"},
    {"DATAN@", "ATAN@X", "WDATAN@"}, {"DCOS@", "COS@X", "WDCOS@"},      {"DEXP@", "EXP@X", "WDEXP@"},
    {"DLOG1@", "AL10@X", "WDLOG10@"}, {"DLOG@", "ALOG@X", "WDLOG@"},    {"DLOG2@", "ALG2@X", "WDLOG2@"},
    {"DSIN@", "SIN@X", "WDSIN@"},    {"DSQRT@", "SQRT@X", "WDSQRT@"},   {"EXP@", "EXP@X", "WEXP@"},
    {"SIN@", "SIN@X", "WSIN@"},      {"SQRT@", "SQRT@X", "WSQRT@"},     {"ALOG1@", "AL10@X", "WALG10@"},
    {"TAN@", "TAN@X", "WTAN@"},      {"CABS@", "CABS@X", "WCABS@"},     {"DASIN@", "ASIN@X", "WDASIN@"},
    {"DACOS@", "ACOS@X", "WDACOS@"}, {"DTAN@", "TAN@X", "WDTAN@"},      {"DSINH@", "SINH@X", "WDSINH@"},
    {"DCOSH@", "COSH@X", "WDCOSH@"}, {"DTANH@", "TANH@X", "WDTANH@"},   {"ASIN@", "ASIN@X", "WASIN@"},
    {"ACOS@", "ACOS@X", "WACOS@"},   {"ALOG2@", "ALG2@X", "WALOG2@"},   {"SINH@", "SINH@X", "WSINH@"},
    {"COSH@", "COSH@X", "WCOSH@"},   {"TANH@", "TANH@X", "WTANH@"},     {"ATAN2@", "DTN2@X", "WATAN2@"},
    {"DATN2@", "DTN2@X", "WDATAN2@"}, {"CDABS@", "CABS@X", "WCDABS@"},  {"AMOD@", "VOID", "WAMOD@"},
    {"DMOD@", "VOID", "WDMOD@"},     {"SIGN@", "VOID", "WSIGN@"},       {"DSIGN@", "VOID", "WDSIGN@"},
}};

// The record kind and operator code of each in-line class.
struct InlineForm {
  // Zero means that the class has no record kind of its own.
  std::int32_t kind;
  std::int32_t operator_code;
};
// The result is read in two places: INTRINSIC_REF checks the kind before the call is rebuilt, and
// inline_record writes kind and operator code. A new in-line class needs a case here, or a place
// in the exception list of INTRINSIC_REF.
constexpr InlineForm inline_form(std::int32_t intrinsic_class) {
  switch (intrinsic_class) {
    case 1: return {NEQV_RECORD, NEQV_OP};
    case 2: return {OR_RECORD, OR_OP};
    case 3: return {AND_RECORD, AND_OP};
    // Codes 31 to 34 mean right shift, left shift, right rotation and left rotation, matching
    // classes 4 to 7 in fold_shift. compile_bits and compile_shft use 31 and 32 directly, so a
    // change must be made there too.
    case 4: return {SHIFT_RECORD, 31};
    case 5: return {SHIFT_RECORD, 32};
    case 6: return {SHIFT_RECORD, 33};
    case 7: return {SHIFT_RECORD, 34};
    case 8: return {LOC_RECORD, 8};
    case 9: return {CMPLX_RECORD, 9};
    case 13: return {MAX_RECORD, 35};
    case 14: return {MIN_RECORD, 36};
    case 15: return {ABS_RECORD, 15};
    case 16: return {AIMAG_RECORD, 16};
    case 17: return {CONJG_RECORD, 17};
    case 19: return {ICHAR_RECORD, 19};
    case 20: return {CHAR_RECORD, 20};
    case 22: return {CORE_RECORD, 22};
    case 23:
    case 51:
    // The REAL*4 and REAL*8 forms share the record of the integer form, because the record's type
    // already tells them apart. The separate class numbers matter only when change_class sends
    // them to different routine classes.
    case 52: return {MOD_RECORD, 23};
    case 27: return {LT_RECORD, 0};
    case 28: return {LE_RECORD, 0};
    case 29: return {GE_RECORD, 0};
    case 30: return {GT_RECORD, 0};
    case 31: return {TRUNC_RECORD, 0};
    case 33: return {NEQV_RECORD, NEQV_OP};
    case 34: return {CHECK_RECORD, 16};
    case 35: return {CHECK_RECORD, 17};
    case 37: return {DINT_RECORD, 37};
    case 38: return {EQ_RECORD, 0};
    case 39: return {NE_RECORD, 0};
    case 40: return {SBI_RECORD, 0};
    case 41: return {CHARACTER_INDEX_RECORD, 0};
    case 43: return {LENG_RECORD, 0};
    case 44: return {CHAIN_RECORD, 0};
    case 45:
    case 48: return {SQRT_RECORD, 0};
    case 46:
    case 49: return {SIN_RECORD, 0};
    case 47:
    case 50: return {COS_RECORD, 0};
    case 53: return {MULTIPLICATION_RECORD, MULTIPLY_OP};
    default: return {0, 0};
  }
}

// The dividing line in INTRINSIC_REF and INTRINSIC_AS_ARGUMENT: a class below it is compiled in
// line or mapped to a routine class, one from it upwards goes to routine_name as it is.
constexpr std::int32_t FIRST_ROUTINE_CLASS = 54;

// The five classes of types whose mixing the arguments are checked for.
std::int32_t kind_of_type(std::uint32_t type) {
  if (type <= I4TYPE) return 0;
  if (type <= R8TYPE) return 1;
  if (type <= C16TYPE) return 2;
  if (type <= L4TYPE) return 3;
  return 4;
}

std::int32_t width_in_bits(std::uint32_t type) { return 8 * TYPE_SIZE[type]; }

bool failed() { return DRIVER.PENDING_MESSAGE != 0; }

// ---- The reference -------------------------------------------------------------------

struct Reference {
  // Normally the name as written, but change_class replaces it by IDNINT for NINT of a REAL*8
  // argument. The routine name is built from this entry.
  SYMBOL_ENTRY* name = nullptr;
  std::int32_t number = 0;
  IntrinsicDescriptor descriptor{};
  // Starts as the class in the form word and may be altered by change_class, so later steps must
  // read this field and not the descriptor.
  std::int32_t intrinsic_class = 0;
  Word* call = nullptr;       // the Call record: operand 1 the name, the arguments after it
  // Doesn't count the name, so the Call record has n + 1 operands.
  std::int32_t n = 0;         // arguments
  // A real type from 1 to 11, set by check_arguments once the option-dependent codes are resolved.
  // It has no meaning before that.
  std::uint32_t result = 0;   // R
  // The highest type number among the arguments, taken after their conversions. Within one kind a
  // higher number is a wider type.
  std::uint32_t widest = 0;

  bool internal() const { return (descriptor.form & INTERNAL_NAME) != 0; }
  // Counts from 1. It stays usable after inline_record, because that moves only the header:
  // argument i of the call and operand i of the new record are the same words.
  Word* argument(std::int32_t i) { return OPERAND(call, i + 1); }
};

// Only leaves the message pending and sets the symbol; the result operand isn't written, so the
// caller has to return at once. An internal name in DO control gets the message about the DO
// expression, since the "@" name isn't one the programmer wrote.
void invalid(const Reference& reference) {
  DRIVER.CURRENT_SYMBOL = reference.name;
  SET_PENDING(EXPR.DO_CONTROL_MODE && reference.internal() ? INVALID_DO_EXPRESSION : INVALID_ARGUMENTS);
}

// Rules 4 and 5 occur in no row and are treated as fatal, as an unknown rule means that the table
// and this function disagree.
bool count_allowed(std::int32_t rule, std::int32_t n) {
  switch (rule) {
    case 0: return n >= 1 && n <= 2;
    case 1:
    case 2:
    case 3: return n == rule;
    case 6: return n >= 2;
    case 7: return n == 2 || n == 3;
    default: REPORT_FATAL(UNIMPLEMENTED);
  }
}

// The operand has to be a constant. compile_bits, compile_truncation and compile_shft don't test
// this themselves: change_class has already sent references with variable counts to a routine.
std::int32_t constant_int(const Word* operand) { return CONSTANT_WORD_VALUE(operand); }

// The bytes of the value must be in the accumulator beforehand, put there through LEFT_HALF or by
// FOLD_CONSTANT_OP. Only the length is set here, from the result type, before the constant is
// entered.
void constant_result(const Reference& reference, Word* result) {
  EXPR.CONSTANT_ACCUMULATOR.LENGTH = TYPE_SIZE[reference.result];
  SET_OPERAND(result, DESCRIPTOR(reference.result, CONSTANT_OPERAND), FIND_OR_ADD_CONSTANT());
}

void integer_result(const Reference& reference, Word* result, std::int64_t value) {
  SET_OPERAND(result, DESCRIPTOR(reference.result, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(reference.result, value));
}

Word* make_record(std::uint32_t type, std::int32_t kind, std::int32_t n) { return MAKE_TREE_RECORD(type, kind, n); }

// SHARE_RECORD takes its input from CURRENT_RECORD and leaves its answer there, so the caller's
// value is saved around it. The record that comes back may differ from the one passed in: use the
// return value from here on.
Word* share(Word* record) {
  Word* saved = EXPR.CURRENT_RECORD;
  EXPR.CURRENT_RECORD = record;
  SHARE_RECORD();
  Word* shared = EXPR.CURRENT_RECORD;
  EXPR.CURRENT_RECORD = saved;
  return shared;
}

// The type comes from the record and not from the reference. MAX and MIN need this, as their
// record has the widest argument type while the result may have another.
void down_result(Word* result, Word* record) {
  SET_OPERAND(result, DESCRIPTOR(RECORD_TYPE(record), DOWN_OPERAND), WORD_OF(record));
}

// A two-operand record of a value and a constant count or mask.
Word* binary_record(std::uint32_t type, std::int32_t kind, Word operator_code, const Word* value, const Word* other) {
  Word* record = make_record(type, kind, 2);
  OPERATOR_WORD(record, 1) = operator_code;
  OPERATOR_WORD(record, 2) = operator_code;
  SET_OPERAND(OPERAND(record, 1), value[0], value[1]);
  SET_OPERAND(OPERAND(record, 2), other[0], other[1]);
  return share(record);
}

// The value masked by a constant of the result type.
void masked(Reference& reference, Word* value, std::uint64_t mask) {
  const std::int32_t w = width_in_bits(reference.result);
  // Cuts the mask to the width. A shift by 64 would be undefined, so for that width the
  // subtraction starts from zero and wraps to all ones.
  std::int64_t bits = static_cast<std::int64_t>(mask & ((w == 64 ? 0 : (std::uint64_t{1} << w)) - 1));
  if (w < 64 && bits >= (std::int64_t{1} << (w - 1))) bits -= std::int64_t{1} << w;  // as a signed value
  const Word constant[2] = {DESCRIPTOR(reference.result, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(reference.result, bits)};
  down_result(value, binary_record(reference.result, AND_RECORD, AND_OP, value, constant));
}

// Wraps value in one more shift record, so repeated calls nest in the order they are made. The
// count must be positive, with the direction given by the operator code.
void shifted(Word* value, std::uint32_t type, std::int32_t count, Word operator_code) {
  const Word constant[2] = {DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, count)};
  down_result(value, binary_record(type, SHIFT_RECORD, operator_code, value, constant));
}

// All ones of a width, shifted right logically.
std::uint64_t ones_shifted_right(std::int32_t width, std::int32_t count) {
  const std::uint64_t ones = (std::uint64_t{1} << width) - 1;
  return count >= width ? 0 : ones >> count;
}

// A shift or rotation of a constant, one bit at a time, in 16 bits for
// INTEGER*1 and INTEGER*2 values and in 32 bits for INTEGER*4.
std::int64_t fold_shift(std::int32_t intrinsic_class, std::uint32_t type, std::int64_t value, std::int32_t count) {
  const bool wide = type == I4TYPE;
  const std::uint32_t mask = wide ? 0xFFFFFFFFu : 0xFFFFu;
  const std::uint32_t top = wide ? 0x80000000u : 0x8000u;
  // Masking drops the copies of the sign bit above the working width. Otherwise a right shift of a
  // negative value would bring them in from the left.
  auto bits = static_cast<std::uint32_t>(value) & mask;
  for (std::int32_t k = 0; k < count; ++k) {
    switch (intrinsic_class) {
      case 4: bits >>= 1; break;                                    // RS
      case 5: bits = (bits << 1) & mask; break;                     // LS
      case 6: bits = (bits >> 1) | ((bits & 1) ? top : 0); break;   // RR
      default: bits = ((bits << 1) & mask) | ((bits & top) ? 1 : 0);  // LR
    }
  }
  // The working bits are unsigned, so they are read again as a signed number of the same width
  // before they become a constant.
  return wide ? static_cast<std::int32_t>(bits) : static_cast<std::int16_t>(bits);
}

// ---- Classes -------------------------------------------------------------------------------

// Shifts and rotations: RS, LS, RR, LR.
void compile_shift(Reference& reference, Word* record, Word* result) {
  Word* count = OPERAND(record, 2);
  if (IS_CONSTANT(count[0])) {
    CONVERT_OPERAND_TYPE(I2TYPE, count);
    if (failed()) return;
    const std::int32_t value = constant_int(count);
    const std::uint32_t first_type = OPERAND_TYPE(OPERAND(record, 1)[0]);
    // The limit follows the type number and not the size: 16, 32 and 48 for types 1, 2 and 3. A
    // count equal to the limit is still accepted.
    if (value < 0 || value > 16 * static_cast<std::int32_t>(first_type)) {
      SET_PENDING(SHIFT_OUT_OF_RANGE);
      return;
    }
    if (IS_CONSTANT(OPERAND(record, 1)[0])) {
      integer_result(reference, result,
                     fold_shift(reference.intrinsic_class, reference.result, constant_int(OPERAND(record, 1)), value));
      return;
    }
  }
  down_result(result, share(record));
}

// BITS(x, a, b): bits a to b counted from the most significant bit as 1.
void compile_bits(Reference& reference, Word* result) {
  const std::int32_t w = width_in_bits(reference.result);
  const std::int32_t a = constant_int(reference.argument(2));
  const std::int32_t b = constant_int(reference.argument(3));
  // A start of 0 is let through and treated as 1, which is why the mask count below is held at
  // zero or more.
  if (a < 0 || b > w || a > b) {
    invalid(reference);
    return;
  }
  Word value[2] = {reference.argument(1)[0], reference.argument(1)[1]};
  // The whole value is wanted, so neither a mask nor a shift record is made.
  if (a <= 1 && b == w) {
    SET_OPERAND(result, value[0], value[1]);
    return;
  }
  masked(reference, value, ones_shifted_right(w, std::max(a - 1, 0)));
  // When b is the last bit the field is already in place and a shift by zero is left out.
  if (b != w) shifted(value, reference.result, w - b, 31);
  SET_OPERAND(result, value[0], value[1]);
}

// RT and LT with a constant count: the lowest or the highest n bits.
void compile_truncation(Reference& reference, Word* result) {
  const std::int32_t n = constant_int(reference.argument(2));
  Word value[2] = {reference.argument(1)[0], reference.argument(1)[1]};
  const std::int32_t w = width_in_bits(reference.result);
  // As for shifts, the limit is 16 times the type number. Counts between the value's width and
  // this limit are handled below with a mask of all ones, which changes nothing.
  if (n >= 16 * static_cast<std::int32_t>(reference.result)) {
    SET_OPERAND(result, value[0], value[1]);
    return;
  }
  if (n <= 0) {
    integer_result(reference, result, 0);
    return;
  }
  const std::uint64_t ones = (std::uint64_t{1} << w) - 1;
  const std::uint64_t low = n >= w ? ones : (std::uint64_t{1} << n) - 1;
  masked(reference, value, reference.intrinsic_class == 24 ? low : (n >= w ? ones : ones ^ (ones >> n)));
  SET_OPERAND(result, value[0], value[1]);
}

// SHFT(x, m, k): shifted by m, then by k; a negative count shifts left.
void compile_shft(Reference& reference, Word* result) {
  const std::int64_t m = constant_int(reference.argument(2));
  const std::int64_t k = constant_int(reference.argument(3));
  const std::int64_t limit = 16 * static_cast<std::int64_t>(reference.result);
  // The two tests differ: m may equal the limit, k may not. Beyond these bounds the result is the
  // constant 0 and the argument doesn't appear in it.
  if (std::abs(m) > limit || std::abs(k) >= limit) {
    integer_result(reference, result, 0);
    return;
  }
  Word value[2] = {reference.argument(1)[0], reference.argument(1)[1]};
  // The second shift is built over the first, so the order of m and k matters. A zero count adds
  // no record; SHFT with two arguments arrives here with k = 0 and so gets one shift at most.
  for (std::int64_t count : {m, k}) {
    if (count != 0) shifted(value, reference.result, static_cast<std::int32_t>(std::abs(count)), count < 0 ? 32 : 31);
  }
  SET_OPERAND(result, value[0], value[1]);
}

// CMPLX and its kin.
void compile_cmplx(Reference& reference, Word* record, Word* result) {
  const std::uint32_t part = reference.result == C16TYPE ? R8TYPE : R4TYPE;
  Word* first = OPERAND(record, 1);
  const std::uint32_t first_type = OPERAND_TYPE(first[0]);
  if (reference.n == 1) {
    if (first_type == reference.result || IS_CONSTANT(first[0]) || IS_COMPLEX_TYPE(first_type)) {
      if (first_type != reference.result) CONVERT_OPERAND_TYPE(reference.result, first);
      SET_OPERAND(result, first[0], first[1]);
      return;
    }
    // The value is converted in a local copy and placed in a new record, because the record at
    // hand has room counted for one operand only.
    Word value[2] = {first[0], first[1]};
    CONVERT_OPERAND_TYPE(part, value);
    const Word zero[2] = {DESCRIPTOR(part, CONSTANT_OPERAND), ENTER_ZERO(part)};
    Word* pair = make_record(reference.result, CMPLX_RECORD, 2);
    SET_OPERAND(OPERAND(pair, 1), value[0], value[1]);
    SET_OPERAND(OPERAND(pair, 2), zero[0], zero[1]);
    down_result(result, share(pair));
    return;
  }
  Word* second = OPERAND(record, 2);
  // Two arguments are the real and the imaginary part, so neither may itself be complex. This is
  // tested before the conversions, which would hide it.
  if (IS_COMPLEX_TYPE(first_type) || IS_COMPLEX_TYPE(OPERAND_TYPE(second[0]))) {
    invalid(reference);
    return;
  }
  CONVERT_OPERAND_TYPE(part, first);
  CONVERT_OPERAND_TYPE(part, second);
  if (failed()) return;
  if (IS_CONSTANT(first[0]) && IS_CONSTANT(second[0])) {
    // The parts are laid end to end: bytes 0-3 and 4-7 for a result of two REAL*4 parts, 0-7 and
    // 8-15 for two REAL*8 parts. The array starts as zero, so the unused tail copied with the
    // smaller form is zero too.
    unsigned char value[16] = {};
    LOAD_POOL_BYTES(POOL_INDEX_OF(first), value, TYPE_SIZE[part]);
    LOAD_POOL_BYTES(POOL_INDEX_OF(second), value + TYPE_SIZE[part], TYPE_SIZE[part]);
    std::memcpy(LEFT_HALF(), value, 16);
    constant_result(reference, result);
    return;
  }
  down_result(result, share(record));
}

void compile_char(Reference& reference, Word* record, Word* result) {
  Word* argument = OPERAND(record, 1);
  if (IS_CONSTANT(argument[0])) {
    const std::int32_t code = constant_int(argument);
    if (code < 0 || code > 255) {
      invalid(reference);
      return;
    }
    // A character constant takes two pool words: the length, here 1, followed by the character
    // code. The operand refers to the first of them.
    const std::int32_t index = RESERVE_CONSTANT_WORDS(2);
    SET_POOL_BITS(index, 1);
    SET_POOL_BITS(index + 1, static_cast<std::uint32_t>(code));
    CHECK_STACK_ROOM();
    SET_OPERAND(result, DESCRIPTOR(CHTYPE, CONSTANT_OPERAND), index);
    return;
  }
  // The range is tested at run time only when checks are switched on, and not for INTEGER*1
  // arguments.
  if (OPERAND_TYPE(argument[0]) != I1TYPE && DRIVER.CHECK_LEVEL != 0) {
    const std::uint32_t type = OPERAND_TYPE(argument[0]);
    // Each round wraps the argument in a check and puts the check in its place. CHAR(N) therefore
    // tests N for at least 0 inside, and that checked value for at most 255 outside. The first
    // operator word holds the failure code, the second the comparison.
    for (auto [comparison, bound] : {std::pair{GE_OP, 0}, std::pair{LE_OP, 255}}) {
      const Word limit[2] = {DESCRIPTOR(type, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(type, bound)};
      Word* check = make_record(type, CHECK_RECORD, 2);
      OPERATOR_WORD(check, 1) = CHAR_ARGUMENT_FAILURE;
      SET_OPERAND(OPERAND(check, 1), argument[0], argument[1]);
      OPERATOR_WORD(check, 2) = comparison;
      SET_OPERAND(OPERAND(check, 2), limit[0], limit[1]);
      down_result(argument, share(check));
    }
  }
  down_result(result, share(record));
}

// ZCHLEN leaves its answer in EXPR.LENGTH_WORD, so it has to be read before the next argument is
// measured. A negative value is stored as 0.
void compile_length_argument(Word* record, std::int32_t i) {
  ZCHLEN(OPERAND(record, i));
  OPERATOR_WORD(record, i) = EXPR.LENGTH_WORD >= 0 ? EXPR.LENGTH_WORD : 0;
}

// The class's own step of an in-line intrinsic; the result goes to `result`.
void compile_inline(Reference& reference, Word* record, Word* result) {
  switch (reference.intrinsic_class) {
    case 33: {
      // NOT(x) is x .NEQV. -1
      Word* longer = DUPLICATE_TREE_RECORD(record, 1);
      // The copy starts without links or uses of its own. Its first operator word is already
      // NEQV_OP, since inline_record filled it in, so only the second operand is added.
      VALUE_LINK(longer) = USE_COUNT(longer) = 0;
      // The copy was made for one operand. The heap top is moved past the second before it is
      // filled, so that later records don't overlap it.
      SET_TREE_HEAP_TOP(longer + RECORD_WORDS(2));
      SET_OPERAND_COUNT(longer, 2);
      OPERATOR_WORD(longer, 2) = NEQV_OP;
      SET_OPERAND(OPERAND(longer, 2), DESCRIPTOR(reference.result, CONSTANT_OPERAND),
                  ENTER_INTEGER_CONSTANT(reference.result, -1));
      record = longer;
      [[fallthrough]];
    }
    case 1:
    case 2:
    case 3: {
      // FOLD_LOGICAL_TUPLE works on CURRENT_RECORD and NARY_MARK, and both are put back afterwards
      // because the expression around this one still uses them.
      Word* saved = EXPR.CURRENT_RECORD;
      const std::int32_t saved_mark = EXPR.NARY_MARK;
      EXPR.CURRENT_RECORD = record;
      EXPR.NARY_MARK = 1;
      FOLD_LOGICAL_TUPLE(result);
      EXPR.NARY_MARK = saved_mark;
      EXPR.CURRENT_RECORD = saved;
      return;
    }
    case 4:
    case 5:
    case 6:
    case 7: compile_shift(reference, record, result); return;
    case 9: compile_cmplx(reference, record, result); return;
    // Conversions make no record of this class: the converted argument is the result. When the
    // type is already right, the result would be the argument itself, which is refused in
    // assignment mode outside brackets unless it is a CORE_RECORD.
    case 11: {
      Word* argument = OPERAND(record, 1);
      if (OPERAND_TYPE(argument[0]) == reference.result) {
        const bool core = IS_DOWN(argument[0]) && RECORD_KIND(RECORD_OF(argument)) == CORE_RECORD;
        if (EXPR.ASSIGNMENT_MODE && EXPR.BRACKET_DEPTH == 0 && !core) {
          SET_PENDING(INVALID_TARGET);
          return;
        }
      } else {
        CONVERT_OPERAND_TYPE(reference.result, argument);
      }
      SET_OPERAND(result, argument[0], argument[1]);
      return;
    }
    case 13:
    case 14: {
      Word* saved = EXPR.CURRENT_RECORD;
      EXPR.CURRENT_RECORD = record;
      const std::int32_t saved_mark = EXPR.NARY_MARK;
      EXPR.NARY_MARK = 1;
      // The operands are sorted before the record is shared, so that sharing sees them in their
      // final order.
      SORT_TREE_OPERANDS();
      EXPR.NARY_MARK = saved_mark;
      EXPR.CURRENT_RECORD = saved;
      down_result(result, share(record));
      // The comparison is done in the argument type and only its outcome is converted. AMAX0 of
      // integers yields an integer record, then a conversion to the real result type.
      if (reference.result != reference.widest) CONVERT_OPERAND_TYPE(reference.result, result);
      return;
    }
    case 16:
    case 17: {
      Word* argument = OPERAND(record, 1);
      // Only constants are folded here; other arguments become a record of the class.
      if (!IS_CONSTANT(argument[0])) break;
      const std::uint32_t type = OPERAND_TYPE(argument[0]);
      if (reference.intrinsic_class == 17) {
        FOLD_CONSTANT_OP(FOLD_CONJUGATE, type, 0, POOL_INDEX_OF(argument), 0);
      } else {
        // The imaginary part is the second half of the constant: bytes 4 to 7 of an 8-byte value,
        // 8 to 15 of a 16-byte one. The accumulator is cleared first so that nothing is left of an
        // earlier constant.
        const std::int32_t part = TYPE_SIZE[type] / 2;
        unsigned char value[16] = {};
        LOAD_POOL_BYTES(POOL_INDEX_OF(argument), value, TYPE_SIZE[type]);
        std::memset(LEFT_HALF(), 0, 16);
        std::memcpy(LEFT_HALF(), value + part, static_cast<std::size_t>(part));
      }
      constant_result(reference, result);
      return;
    }
    case 18:
    case 36: {
      Word* argument = OPERAND(record, 1);
      if (reference.intrinsic_class == 36) {
        // The length belongs to the symbol, so the operand must lead to one: a name directly, or
        // an array operand through the first operand of its record.
        SYMBOL_ENTRY* array = OPERAND_KIND(argument[0]) == NAME_OPERAND ? SYMBOL_OF(argument)
                              : OPERAND_KIND(argument[0]) == ARRAY_OPERAND ? SYMBOL_OF(OPERAND(RECORD_OF(argument), 1))
                                                                          : nullptr;
        if (!array) {
          invalid(reference);
          return;
        }
        if (SYMBOL_LENGTH(*array) >= 0) {
          integer_result(reference, result, SYMBOL_LENGTH(*array));
          return;
        }
        SYMBOL_ENTRY* saved = DRIVER.CURRENT_SYMBOL;
        // A negative length isn't a constant. It is represented by a separate entry found by the
        // array and CHARACTER_LENGTH_KIND, and the result names that entry. The lookup moves
        // CURRENT_SYMBOL, which is why it is saved and restored.
        LOOKUP_NUMBERED_ENTRY(WORD_OF(array), CHARACTER_LENGTH_KIND);
        SET_OPERAND(result, DESCRIPTOR(SYMBOL_TYPE(*DRIVER.CURRENT_SYMBOL), NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
        DRIVER.CURRENT_SYMBOL = saved;
        return;
      }
      ZCHLEN(argument);
      Word length[2] = {EXPR.LENGTH_DESCRIPTOR, EXPR.LENGTH_VALUE};
      // The length may have another type than the default integer that LEN promises, so it is
      // converted in the local copy.
      if (OPERAND_TYPE(length[0]) != reference.result) CONVERT_OPERAND_TYPE(reference.result, length);
      SET_OPERAND(result, length[0], length[1]);
      return;
    }
    case 19: {
      Word* argument = OPERAND(record, 1);
      ZCHLEN(argument);
      // Only a known length other than 1 is an error. A negative LENGTH_WORD passes and the record
      // is made as usual.
      if (EXPR.LENGTH_WORD >= 0 && EXPR.LENGTH_WORD != 1) {
        SET_PENDING(ICHAR_LENGTH);
        return;
      }
      if (IS_CONSTANT(argument[0])) {
        integer_result(reference, result, CHARACTER_AT(POOL_INDEX_OF(argument), 1));
        return;
      }
      break;
    }
    case 20: compile_char(reference, record, result); return;
    case 21: compile_bits(reference, result); return;
    case 22: {
      const Word* argument = OPERAND(record, 1);
      // An INTEGER*2 argument is accepted only as an array operand; other integer types pass in
      // either form.
      if (OPERAND_KIND(argument[0]) != ARRAY_OPERAND && OPERAND_TYPE(argument[0]) == I2TYPE) {
        invalid(reference);
        return;
      }
      break;
    }
    case 24:
    case 25: compile_truncation(reference, result); return;
    case 26: compile_shft(reference, result); return;
    case 27:
    case 28:
    case 29:
    case 30:
    case 38:
    case 39:
      // Each comparison operand carries its own length in its operator word. These classes have
      // operator code 0, so nothing else needs that word.
      for (std::int32_t i = 1; i <= reference.n; ++i) compile_length_argument(record, i);
      break;
    case 31: {
      Word* length = OPERAND(record, 2);
      CONVERT_OPERAND_TYPE(I4TYPE, length);
      ZCHLEN(OPERAND(record, 1));
      // Cutting a string to the length it is known to have changes nothing, so the argument itself
      // is returned without a record.
      if (IS_CONSTANT(length[0]) && EXPR.LENGTH_WORD >= 0 && constant_int(length) == EXPR.LENGTH_WORD) {
        SET_OPERAND(result, OPERAND(record, 1)[0], OPERAND(record, 1)[1]);
        return;
      }
      break;
    }
    case 34:
    case 35: {
      const Word* first = OPERAND(record, 1);
      const Word* second = OPERAND(record, 2);
      // With two constants the first argument is returned and no check is generated.
      if (reference.n == 2 && IS_CONSTANT(first[0]) && IS_CONSTANT(second[0])) {
        SET_OPERAND(result, first[0], first[1]);
        return;
      }
      if (reference.n == 3) {
        // The third argument, a constant, is the failure code.
        Word* code = OPERAND(record, 3);
        CONVERT_OPERAND_TYPE(I2TYPE, code);
        if (failed()) return;
        // This overwrites the 16 or 17 that inline_record stored in the first operator word; the
        // second still holds it. A failure code that isn't constant is recorded as 0. The count
        // then drops to 2, so that the code is no longer an operand.
        OPERATOR_WORD(record, 1) = IS_CONSTANT(code[0]) ? constant_int(code) : 0;
        SET_OPERAND_COUNT(record, 2);
      }
      break;
    }
    case 42: {
      const Word* argument = OPERAND(record, 1);
      SYMBOL_ENTRY* named = OPERAND_KIND(argument[0]) == NAME_OPERAND ? SYMBOL_OF(argument) : nullptr;
      if (!named) {
        invalid(reference);
        return;
      }
      // The answer is known from the symbol, so the reference becomes an integer constant and the
      // argument is dropped.
      integer_result(reference, result, ENTRY_POINT_POSITION(*named));
      return;
    }
    case 53:
      // Both factors are widened before the multiplication. Widening the REAL*4 product afterwards
      // would already have lost its low digits.
      for (std::int32_t i = 1; i <= reference.n; ++i)
        if (OPERAND_TYPE(OPERAND(record, i)[0]) != R8TYPE) CONVERT_OPERAND_TYPE(R8TYPE, OPERAND(record, i));
      break;
    default: break;
  }
  // A failed conversion above leaves a message pending, and then no record is shared and the
  // result isn't touched.
  if (failed()) return;
  down_result(result, share(record));
}

// Class changes that depend on the arguments and the options.
void change_class(Reference& reference) {
  std::int32_t& c = reference.intrinsic_class;
  const std::uint32_t first_type = OPERAND_TYPE(reference.argument(1)[0]);
  const std::string_view name = INTRINSIC_NAME_TABLE[static_cast<std::size_t>(reference.number)];
  // Real MOD is compiled in line only when optimisation was requested and the weitek option is
  // off.
  const bool routine_for_real_mod = OPTIONS.weitek || !DRIVER.OPTIMISE_REQUESTED;
  auto constant = [&](std::int32_t i) { return IS_CONSTANT(reference.argument(i)[0]); };
  // A count that is not constant calls the routine, the counts as INTEGER*2.
  auto to_routine = [&](std::int32_t first, std::int32_t last) {
    // Class 63 puts the type letter before the name. Only the counts are converted; the value
    // keeps its type, which the routine name expresses.
    c = 63;
    for (std::int32_t i = first; i <= last; ++i)
      if (OPERAND_TYPE(reference.argument(i)[0]) != I2TYPE) CONVERT_OPERAND_TYPE(I2TYPE, reference.argument(i));
  };
  switch (c) {
    case 15:
      if (IS_COMPLEX_TYPE(first_type)) c = 57;
      break;
    case 32:
      c = 62;
      if (first_type == R8TYPE) {
        // The call is redirected to the specific name, so that the routine name is built from
        // IDNINT. A symbol just created must first go through LOOKUP_INTRINSIC to be marked as an
        // intrinsic, and the lookup leaves it in CURRENT_SYMBOL.
        LOOKUP_NAME_STRING("IDNINT");
        if (DRIVER.SYMBOL_WAS_NEW) LOOKUP_INTRINSIC();
        SET_OPERAND(OPERAND(reference.call, 1), OPERAND(reference.call, 1)[0], WORD_OF(DRIVER.CURRENT_SYMBOL));
        reference.name = DRIVER.CURRENT_SYMBOL;
        c = 58;
      }
      break;
    case 21:
      if (!constant(2) || !constant(3)) to_routine(2, 3);
      break;
    case 23:
      if (!IS_INTEGER_TYPE(reference.result) && routine_for_real_mod) c = 63;
      break;
    case 51:
      if (routine_for_real_mod) c = 60;
      break;
    case 52:
      if (routine_for_real_mod) c = 59;
      break;
    case 24:
    case 25:
      if (!constant(2)) to_routine(2, 2);
      break;
    case 26:
      if (!constant(2) || !constant(3)) to_routine(2, 3);
      break;
    case 41:
      ZCHLEN(reference.argument(2));
      // Only a search string known to be one character long stays in line. Any other length, an
      // unknown one included, calls the routine.
      if (EXPR.LENGTH_WORD != 1) c = 58;
      break;
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
      // Complex arguments need a routine. For real ones the weitek option moves only sine and
      // cosine to routines, and square roots remain in line.
      if (IS_COMPLEX_TYPE(first_type)) c = 62;
      else if (OPTIONS.weitek && (name == "SIN" || name == "COS")) c = 62;
      else if (OPTIONS.weitek && (name == "DSIN" || name == "DCOS")) c = 59;
      break;
    default: break;
  }
}

// Turns the Call record into the class's in-line record.
Word* inline_record(Reference& reference) {
  const InlineForm form = inline_form(reference.intrinsic_class);
  Word* record = reference.call + 3;  // the header moves over operand 1
  record[1] = COUNT_WORD(reference.n);
  record[0] = HEADER(reference.result, form.kind);
  // These fields now lie where the name operand was, so what that left there has to be cleared.
  VALUE_LINK(record) = 0;
  USE_COUNT(record) = 0;
  const std::uint16_t attributes = reference.descriptor.attributes;
  for (std::int32_t i = 1; i <= reference.n; ++i) {
    if ((attributes & WIDEST_ARGUMENTS) && OPERAND_TYPE(OPERAND(record, i)[0]) != reference.widest)
      CONVERT_OPERAND_TYPE(reference.widest, OPERAND(record, i));
    if (attributes & OPERATOR_CODES) OPERATOR_WORD(record, i) = form.operator_code;
  }
  // MAX and MIN are typed by their arguments and not by the result; compile_inline converts the
  // outcome afterwards.
  if (reference.intrinsic_class == 13 || reference.intrinsic_class == 14) record[0] = HEADER(reference.widest, form.kind);
  return record;
}

// Checks and converts the arguments; false after a failure.
bool check_arguments(Reference& reference) {
  const IntrinsicDescriptor& descriptor = reference.descriptor;
  const bool whole_arrays = reference.intrinsic_class == 8 || reference.intrinsic_class == 36 ||
                            reference.intrinsic_class == 42;
  // Classes 8, 36 and 42 leave bit 0x8000 out of the test and so accept arguments that other
  // intrinsics refuse.
  const std::uint32_t forbidden = whole_arrays ? 0x1800u : 0x9800u;
  const bool character_allowed = RESULT_CODE(descriptor, CHTYPE) != 0;
  std::uint32_t first_type = 0;
  for (std::int32_t i = 1; i <= reference.n; ++i) {
    Word* argument = reference.argument(i);
    // Internal names, names outside the standard and intrinsics that take characters are left
    // without the undefined-value check.
    if (OPTIONS.undef && !reference.internal() && !(descriptor.attributes & NOT_STANDARD) && !character_allowed)
      WRAP_UNDEF_CHECK(argument);
    // The kind words of the arguments lie at the end of the constant pool, going downwards:
    // argument 1 just below CONSTANT_LIMIT, argument 2 below that.
    const auto kind_word = static_cast<std::uint32_t>(CONSTANT_POOL[DRIVER.CONSTANT_LIMIT - i]);
    if (kind_word & forbidden) {
      invalid(reference);
      return false;
    }
    if ((descriptor.form & BIT_PATTERN_ARGUMENTS) && IS_CONSTANT(argument[0]) && OPERAND_TYPE(argument[0]) == CHTYPE) {
      // One or two characters fit in INTEGER*2; longer constants are packed into INTEGER*4.
      const std::int32_t length = CHARACTER_LENGTH_AT(POOL_INDEX_OF(argument));
      HOLLERITH_TO_NUMBER(argument[0], argument[1], length <= 2 ? I2TYPE : I4TYPE);
    }
    const std::uint32_t type = OPERAND_TYPE(argument[0]);
    if (i == 1) {
      first_type = type;
    } else if (!reference.internal() && kind_of_type(type) != kind_of_type(first_type)) {
      const bool numeric = type <= C16TYPE && first_type <= C16TYPE && type != NO_TYPE && first_type != NO_TYPE;
      // Mixed kinds are forgiven only for a numeric constant under noansi. MAX(X, 1) with a real X
      // then converts the 1 and reports it, while MAX(X, I) is still refused.
      if (!(OPTIONS.noansi && IS_CONSTANT(argument[0]) && numeric)) {
        invalid(reference);
        return false;
      }
      CONVERT_OPERAND_TYPE(first_type, argument);
      if (failed()) return false;
      // Argument number and symbol are set immediately before the report, since the conversion
      // above may have changed both.
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(i);
      DRIVER.CURRENT_SYMBOL = reference.name;
      REPORT_ERROR(ARGUMENT_CONVERTED);
    }
    // Read from the operand again, because the conversion may have given it another type than the
    // one tested above.
    reference.widest = std::max(reference.widest, OPERAND_TYPE(argument[0]));
  }
  // ABS goes by its first argument, MAX by the widest. MAX of a type 2 and a type 3 argument looks
  // up type 3 and gives type 3.
  const std::uint32_t selecting = (descriptor.attributes & WIDEST_ARGUMENTS) ? reference.widest : first_type;
  std::int32_t code = RESULT_CODE(descriptor, selecting);
  // Resolves codes 12 to 17 in place, and also catches the zero of a forbidden type.
  if (!INTRINSIC_RESULT_TYPE(code)) {
    invalid(reference);
    return false;
  }
  reference.result = static_cast<std::uint32_t>(code);
  return true;
}

// The routine's name from the intrinsic's name and the class and type.
std::string routine_name(std::string_view intrinsic, std::int32_t routine_class, std::uint32_t type) {
  std::string buffer(8, ' ');
  for (std::size_t k = 0; k < 6 && k < intrinsic.size() && intrinsic[k] != ' '; ++k) buffer[k] = intrinsic[k];
  auto shift_right = [&buffer](std::size_t last, std::size_t by) {
    // Copies from the right end, so that a character is moved before its place is overwritten.
    for (std::size_t k = last; k-- > 0;) buffer[k + by] = buffer[k];
  };
  const char* type_letters = " HIJADC";
  auto by_type = [&](std::uint32_t t) {
    // COMPLEX*16 is marked by two letters, so only four letters of the name are kept; the other
    // types take one letter and keep five.
    if (t == C16TYPE) {
      shift_right(4, 2);
      buffer[0] = 'C';
      buffer[1] = 'D';
    } else {
      shift_right(5, 1);
      buffer[0] = t <= 6 ? type_letters[t] : ' ';
    }
  };
  switch (routine_class) {
    case 54:
      if (type == R8TYPE) {
        shift_right(5, 1);
        buffer[0] = 'C';
        buffer[1] = 'D';
      }
      break;
    case 55:
      if (type == C16TYPE) {
        shift_right(5, 1);
        buffer[0] = 'C';
        buffer[1] = 'D';
      }
      break;
    case 56:
      if (type != C8TYPE) {
        shift_right(5, 1);
        buffer[0] = 'D';
      }
      break;
    // The type passed in is that of the absolute value, so adding 2 leads back to the complex
    // argument: 4 becomes 6 and gives CABS@, 5 becomes 7 and gives CDABS@.
    case 57: by_type(type + 2); break;
    // These names already begin with the letter I, which is right for INTEGER*2. The other sizes
    // only exchange it: IABS@ becomes HABS@ or JABS@.
    case 58:
      if (type == I1TYPE) buffer[0] = 'H';
      if (type == I4TYPE) buffer[0] = 'J';
      break;
    case 60:
      if (type == R8TYPE) buffer[0] = 'D';
      break;
    case 61:
      if (type == R8TYPE) {
        shift_right(4, 2);
        buffer[0] = 'I';
        buffer[1] = 'D';
      }
      break;
    case 62:
      // The plain name is the REAL*4 routine, so SINH gives SINH@ for type 4 and DSINH@ for type
      // 5.
      if (type != R4TYPE) by_type(type);
      break;
    // Unlike class 62, REAL*4 gets a letter here too: LOG gives ALOG@ and MOD gives AMOD@.
    case 63: by_type(type); break;
    default: break;
  }
  // Without this the cut to six characters would lose the 2: DATAN2 would end as DATAN@, the name
  // of the one-argument routine. It becomes DATN2@ instead.
  if (buffer.substr(3, 3) == "AN2") buffer.replace(3, 3, "N2 ");
  // The "@" goes after a name of three or four letters and otherwise replaces the sixth character,
  // so ALOG10 becomes ALOG1@.
  const std::size_t at = buffer[3] == ' ' ? 3 : buffer[4] == ' ' ? 4 : 5;
  buffer[at] = '@';
  while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
  return buffer;
}

}  // namespace

// Gives an empty view for a number out of range as well as for a name without a generic; ALOG
// gives LOG.
std::string_view INTRINSIC_GENERIC_NAME(Word intrinsic_number) {
  if (intrinsic_number < 1 || intrinsic_number > INTRINSIC_COUNT) return {};
  const std::int32_t generic = GENERIC_NUMBER(INTRINSIC_DESCRIPTORS[static_cast<std::size_t>(intrinsic_number)].attributes);
  return generic == 0 ? std::string_view{} : INTRINSIC_NAME_TABLE[static_cast<std::size_t>(generic)];
}

// Works on CURRENT_SYMBOL and marks it only when the name is found. Otherwise only H5 is written,
// as 0, which INTRINSIC_REF doesn't accept as an intrinsic number.
void LOOKUP_INTRINSIC() {
  SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
  std::string name(SYMBOL_NAME_TEXT(entry));
  name = name.substr(0, name.find(' '));
  auto padded = [](std::string_view text) {
    std::string result(text.substr(0, std::min<std::size_t>(text.size(), 8)));
    result.resize(8, ' ');
    return result;
  };
  const std::string key = padded(name);
  std::int32_t lower = 0;
  // Both bounds lie outside the table and are never compared: the probe stays strictly between
  // them until they are neighbours.
  std::int32_t upper = INTRINSIC_COUNT + 1;
  for (;;) {
    const std::int32_t probe = (lower + upper) / 2;
    // The probe equals the lower bound once no entry is left between the two. A name over eight
    // characters is turned away as well, since its key is cut to eight and could match a shorter
    // intrinsic.
    if (probe == lower || name.size() > 8) {
      entry.H5 = 0;
      return;
    }
    const std::string candidate = padded(INTRINSIC_NAME_TABLE[static_cast<std::size_t>(probe)]);
    if (key == candidate) {
      entry.H5 = probe;
      break;
    }
    if (key > candidate) lower = probe;
    else upper = probe;
  }
  entry.H3 = INTRINSIC_USAGE | (R4TYPE << TYPE_SHIFT);
  entry.H3A |= H3A_INTRINSIC;
  entry.H4 = 0;
  if ((INTRINSIC_DESCRIPTORS[static_cast<std::size_t>(entry.H5)].attributes & NOT_STANDARD) && !OPTIONS.noansi)
    REPORT_ERROR(NON_ANSI_NAME);
}

// Rewrites code in place and tells whether it is allowed. Codes 1 to 11 are types already and stay
// unchanged, and 0 is refused.
bool INTRINSIC_RESULT_TYPE(std::int32_t& code) {
  const auto default_integer = [] {
    return DRIVER.DEFAULT_INTEGER_SIZE == 2 ? I2TYPE : DRIVER.DEFAULT_INTEGER_SIZE == 1 ? I1TYPE : I4TYPE;
  };
  switch (code) {
    case 12: code = static_cast<std::int32_t>(default_integer()); return true;
    case 13:
      code = DRIVER.DEFAULT_LOGICAL_SIZE == 2 ? L2TYPE : DRIVER.DEFAULT_LOGICAL_SIZE == 1 ? L1TYPE : L4TYPE;
      return true;
    case 14: code = OPTIONS.dreal ? R8TYPE : R4TYPE; return true;
    // Codes 15 and 16 are for REAL*8 arguments of REAL*4 intrinsics, which are valid only when
    // dreal makes reals double. The code is rewritten either way, so the return value must be
    // tested before it is used.
    case 15: code = R8TYPE; return OPTIONS.dreal != 0;
    case 16: code = static_cast<std::int32_t>(default_integer()); return OPTIONS.dreal != 0;
    case 17: code = OPTIONS.dreal ? C16TYPE : C8TYPE; return true;
    default: return code >= 1 && code <= 11;
  }
}

// Takes the intrinsic from CURRENT_SYMBOL and leaves the routine there, so callers have to set it
// before the call and read it straight after.
void INTRINSIC_ROUTINE_NAME(std::int32_t routine_class, std::uint32_t type, std::int32_t substitute) {
  SYMBOL_ENTRY& intrinsic = *DRIVER.CURRENT_SYMBOL;
  std::string intrinsic_name(SYMBOL_NAME_TEXT(intrinsic));
  intrinsic_name = intrinsic_name.substr(0, intrinsic_name.find(' '));
  const std::string name = routine_name(intrinsic_name, routine_class, type);
  LOOKUP_NAME_STRING(name);
  SYMBOL_ENTRY* routine = DRIVER.CURRENT_SYMBOL;
  // An entry that already exists keeps its usage and type.
  if (DRIVER.SYMBOL_WAS_NEW) {
    routine->H3 = EXTERNAL_FUNCTION_USAGE | (type << TYPE_SHIFT);
    routine->CHLEN = TYPE_SIZE[type];
  }
  // INTRINSIC_AS_ARGUMENT passes 0, so a routine handed on as an argument is named in its general
  // form; a direct call passes 1 and may get a variant.
  if (!substitute) return;
  // The variant chosen earlier is linked from the routine's entry, which saves the table search on
  // later calls.
  if (routine->H4 != 0) {
    DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(routine->H4);
    return;
  }
  const auto row = std::find_if(INTRINSIC_ROUTINE_TABLE.begin(), INTRINSIC_ROUTINE_TABLE.end(),
                                [&name](const RoutineVariants& r) { return r.routine == name; });
  if (row == INTRINSIC_ROUTINE_TABLE.end()) return;
  const std::string_view variant = OPTIONS.weitek ? row->weitek : row->x87;
  // On this return, and when the table has no row, CURRENT_SYMBOL still points to the general
  // routine, which is then the answer.
  if (variant == "VOID") return;
  LOOKUP_NAME_STRING(variant);
  SYMBOL_ENTRY* chosen = DRIVER.CURRENT_SYMBOL;
  chosen->H3 = SPECIAL_EXTERNAL_USAGE | (type << TYPE_SHIFT);
  chosen->CHLEN = TYPE_SIZE[type];
  routine->H4 = WORD_OF(chosen);
}

// Replaces the intrinsic in the operand by the name of a routine, since in-line code can't be
// passed on. ABS has code 14 and class 15, which maps to class 62, and under default sizes the
// operand then names ABS@ with type REAL*4.
void INTRINSIC_AS_ARGUMENT(Word* operand) {
  SYMBOL_ENTRY& intrinsic = *SYMBOL_OF(operand);
  const IntrinsicDescriptor& descriptor = INTRINSIC_DESCRIPTORS[static_cast<std::size_t>(intrinsic.H5)];
  std::int32_t code = ARGUMENT_RESULT_CODE(descriptor.form);
  std::int32_t routine_class = INTRINSIC_CLASS(descriptor.form);
  if (routine_class < FIRST_ROUTINE_CLASS) {
    for (auto pair = INTRINSIC_ARGUMENT_CLASSES.rbegin(); pair != INTRINSIC_ARGUMENT_CLASSES.rend(); ++pair) {
      // Compares the code as it stands in the table, so the search has to come before
      // INTRINSIC_RESULT_TYPE turns 14 into 4 or 5.
      if (pair->code == code && pair->intrinsic_class == routine_class) {
        routine_class = pair->routine_class;
        break;
      }
    }
  }
  // Needed on both ways out: the message refers to this symbol, and INTRINSIC_ROUTINE_NAME reads
  // the intrinsic's name from it.
  DRIVER.CURRENT_SYMBOL = &intrinsic;
  if (code == 0 || !INTRINSIC_RESULT_TYPE(code)) {
    SET_PENDING(MAY_NOT_BE_PASSED);
    return;
  }
  intrinsic.H3A |= H3A_INTRINSIC;
  const auto type = static_cast<std::uint32_t>(code);
  INTRINSIC_ROUTINE_NAME(routine_class, type, 0);
  SET_OPERAND(operand, DESCRIPTOR(type, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
}

// Takes the Call record from CURRENT_RECORD and writes its answer to the top operand. The
// arguments are checked first, then the class is settled, and only then is the record rebuilt in
// line or turned into a routine call. After a failure the message is pending and no record is
// produced.
void INTRINSIC_REF() {
  Reference reference;
  reference.call = EXPR.CURRENT_RECORD;
  reference.name = SYMBOL_OF(OPERAND(reference.call, 1));
  reference.number = static_cast<std::int32_t>(reference.name->H5);
  if (reference.number < 1 || reference.number > INTRINSIC_COUNT) REPORT_FATAL(UNIMPLEMENTED);
  reference.descriptor = INTRINSIC_DESCRIPTORS[static_cast<std::size_t>(reference.number)];
  reference.intrinsic_class = INTRINSIC_CLASS(reference.descriptor.form);
  // The argument count is kept in the operator word of the name operand.
  reference.n = static_cast<std::int32_t>(OPERATOR_WORD(reference.call, 1));
  Word* result = TOP_OPERAND();
  DRIVER.CURRENT_SYMBOL = reference.name;
  if (!count_allowed(COUNT_RULE(reference.descriptor.form), reference.n)) {
    invalid(reference);
    return;
  }
  if (!reference.internal() && (reference.descriptor.attributes & NOT_STANDARD) && !OPTIONS.noansi)
    REPORT_ERROR(NOT_STANDARD_NAME);
  if (!check_arguments(reference)) return;
  // The call's type can only be filled in now, because it depends on the arguments and the
  // options.
  reference.call[0] = HEADER(reference.result, CALL_RECORD);
  if (!OPTIONS.noansi && reference.widest == C16TYPE) REPORT_ERROR(COMPLEX16_EXTENSION);
  if (reference.intrinsic_class == 26 && reference.n == 2) {
    // SHFT(x, m) is SHFT(x, m, 0).
    Word* call = DUPLICATE_TREE_RECORD(reference.call, 3);
    // The copy gets a fourth operand, so the heap top is moved past it before the constant is
    // entered. The extension comes before change_class, which tests whether the third argument is
    // constant.
    SET_TREE_HEAP_TOP(call + RECORD_WORDS(4));
    SET_OPERAND_COUNT(call, 4);
    OPERATOR_WORD(call, 4) = 0;
    SET_OPERAND(OPERAND(call, 4), DESCRIPTOR(I2TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I2TYPE, 0));
    reference.call = call;
    reference.n = 3;
  }
  change_class(reference);
  if (failed()) return;
  if (reference.intrinsic_class < FIRST_ROUTINE_CLASS) {
    // The exempted classes have no record kind of their own: they return a constant, the argument
    // itself, or mask and shift records that compile_inline builds.
    if (inline_form(reference.intrinsic_class).kind == 0 && reference.intrinsic_class != 11 &&
        reference.intrinsic_class != 18 && reference.intrinsic_class != 21 && reference.intrinsic_class != 24 &&
        reference.intrinsic_class != 25 && reference.intrinsic_class != 26 && reference.intrinsic_class != 36 &&
        reference.intrinsic_class != 42)
      REPORT_FATAL(UNIMPLEMENTED);
    Word* record = inline_record(reference);
    if (failed()) return;
    compile_inline(reference, record, result);
    return;
  }
  // The routine of the widest type reads every argument at that type
  // through its address: a narrower argument is passed converted.
  if (reference.descriptor.attributes & WIDEST_ARGUMENTS) {
    for (std::int32_t i = 1; i <= reference.n; ++i)
      if (OPERAND_TYPE(reference.argument(i)[0]) != reference.widest)
        CONVERT_OPERAND_TYPE(reference.widest, reference.argument(i));
    if (failed()) return;
  }
  // Conversions and lookups since the start may have moved CURRENT_SYMBOL. The field is used and
  // not the written name, so that NINT redirected to IDNINT gets the right routine.
  DRIVER.CURRENT_SYMBOL = reference.name;
  INTRINSIC_ROUTINE_NAME(reference.intrinsic_class, reference.result, 1);
  // The call now names the routine in place of the intrinsic. This must precede sharing, so that
  // calls are compared by the routine they really use.
  SET_OPERAND(OPERAND(reference.call, 1), DESCRIPTOR(reference.result, NAME_OPERAND), WORD_OF(DRIVER.CURRENT_SYMBOL));
  down_result(result, share(reference.call));
}

}  // namespace korvo
