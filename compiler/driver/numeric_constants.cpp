/*
 * Turns the digit, letter and punctuation tokens of an unsigned constant into a binary value in
 * EXPR.CONSTANT_ACCUMULATOR, with its size flags in DRIVER. SCAN_NUMERIC_CONSTANT clears the
 * shared result, then picks a scanner from the first one or two tokens. The integer scanner hands
 * over to the real scanner when it meets a point, an exponent letter or an overflow, and the
 * segment scanner calls SCAN_NUMERIC_CONSTANT again for both halves. The scanners share one
 * cursor, so a fallback must first put it back to the start.
 */
#include "compiler/driver/numeric_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"

namespace korvo {
namespace {

constexpr std::int32_t INTEGER_RANGE = 8;        // "An integer must be in the range ..."
constexpr std::int32_t EXPONENT_RANGE = 24;      // "Exponent out of range in constant"
constexpr std::int32_t INVALID_NUMBER = 57;
constexpr std::int32_t INVALID_BASED = 84;       // "Invalid octal, hexadecimal or binary constant"
constexpr std::int32_t INTEGER_TOO_BIG = 299;

constexpr std::uint64_t LARGEST_INTEGER = 2147483647;
constexpr Word MINUS = ARITHMETIC_CLASS + '-';
constexpr Word PLUS = ARITHMETIC_CLASS + '+';
constexpr Word SLASH = ARITHMETIC_CLASS + '/';
// Beyond this the mantissa holds more digits than its precision keeps.
constexpr long double MANTISSA_LIMIT = 1e25L;
// A scale beyond this is zero or infinite in every real type.
constexpr std::int64_t SCALE_LIMIT = 6000;

std::int32_t& cursor() { return DRIVER.TOKEN_CURSOR; }
Word at(std::int32_t index) { return TOKEN_BUFFER[index]; }
bool is_letter(Word token, char letter) { return IS_LETTER_TOKEN(token) && TOKEN_CHARACTER(token) == letter; }
bool extensions() { return OPTIONS.noansi != 0; }

struct Digits {
  std::uint64_t value = 0;
  std::int32_t count = 0;
  bool overflow = false;
};

// The digit tokens at the cursor; an overflow beyond `largest`.
Digits accumulate(std::uint64_t largest) {
  Digits digits;
  while (IS_DIGIT_TOKEN(at(cursor()))) {
    digits.value = digits.value * 10 + static_cast<std::uint64_t>(TOKEN_CHARACTER(at(cursor())) - '0');
    if (digits.value > largest) {
      digits.overflow = true;
      // Pinning the value at largest + 1 keeps a long digit string from wrapping 64 bits: with a
      // limit of 2147483647 the value is 2147483648 after the overflow, and the next digit exceeds
      // the limit again and is pinned again. The loop still passes the remaining digits.
      digits.value = largest + 1;
    }
    ++digits.count;
    ++cursor();
  }
  return digits;
}

void start_scan() {
  DRIVER.NUMBER_OVERFLOW = 0;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = 0;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[1] = 0;
  DRIVER.PENDING_MESSAGE = 0;
  DRIVER.CONSTANT_IS_SHORT = DRIVER.DEFAULT_INTEGER_SIZE == 2 ? 1 : 0;
  DRIVER.CONSTANT_IS_BYTE = 0;
}

void fail(std::int32_t message, std::int32_t start) {
  DRIVER.PENDING_MESSAGE = message;
  cursor() = start;
}

void set_integer(std::uint32_t value, std::uint32_t type = I4TYPE) {
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = value;
  EXPR.CONSTANT_ACCUMULATOR.TYPE = type;
}

// A suffix may grant a size the value does not fit, so callers run their size check after it:
// 40000S sets the short flag here and size_check clears it.
void suffix_check() {
  if (!extensions()) return;
  Word token = at(cursor());
  if (is_letter(token, 'L')) {
    DRIVER.CONSTANT_IS_SHORT = 0;
    DRIVER.CONSTANT_IS_BYTE = 0;
  } else if (is_letter(token, 'S')) {
    DRIVER.CONSTANT_IS_SHORT = 1;
    DRIVER.CONSTANT_IS_BYTE = 0;
  } else if (is_letter(token, 'B')) {
    DRIVER.CONSTANT_IS_BYTE = 1;
    DRIVER.CONSTANT_IS_SHORT = 0;
  } else {
    return;
  }
  ++cursor();
}

void size_check(std::int64_t value) {
  if (value > 32767) DRIVER.CONSTANT_IS_SHORT = 0;
  if (value > 127) DRIVER.CONSTANT_IS_BYTE = 0;
}

// Based constants are judged by their bit pattern, not as signed values: hexadecimal FFFF stays
// short, though decimal 65535 does not.
void based_size_check(std::uint32_t bits) {
  if (bits & 0xFFFF0000u) DRIVER.CONSTANT_IS_SHORT = 0;
  if (bits & 0xFFFFFF00u) DRIVER.CONSTANT_IS_BYTE = 0;
}

// A real constant from the token at `start`.
void scan_real(std::int32_t start) {
  // The value is mantissa / 10**scale, with scale counting the digits after the point. In 1.25E3
  // the mantissa is 125 and scale 2; the exponent makes scale -1, so the result is 125 * 10 =
  // 1250.
  cursor() = start;
  long double mantissa = 0;
  std::int64_t scale = 0;
  bool point = false;
  for (;;) {
    Word token = at(cursor());
    if (IS_DIGIT_TOKEN(token)) {
      int digit = TOKEN_CHARACTER(token) - '0';
      // Leading zeros use up no precision but still move the point: 0.001 gives mantissa 1 and
      // scale 3.
      if (mantissa == 0 && digit == 0) {
        if (point) ++scale;
      } else if (mantissa < MANTISSA_LIMIT) {
        mantissa = mantissa * 10 + digit;
        if (point) ++scale;
      } else if (!point) {
        --scale;  // a digit beyond the precision still counts a power of ten
      }
    } else if (token == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++cursor();
  }
  std::uint32_t type = OPTIONS.dreal ? R8TYPE : R4TYPE;
  Word token = at(cursor());
  if (is_letter(token, 'E') || is_letter(token, 'D')) {
    if (is_letter(token, 'D')) type = R8TYPE;
    ++cursor();
    bool negative = at(cursor()) == MINUS;
    if (negative || at(cursor()) == PLUS) ++cursor();
    if (!IS_DIGIT_TOKEN(at(cursor()))) return fail(EXPONENT_RANGE, start);
    Digits exponent = accumulate(LARGEST_INTEGER);
    if (exponent.overflow) return fail(EXPONENT_RANGE, start);
    scale -= negative ? -static_cast<std::int64_t>(exponent.value) : static_cast<std::int64_t>(exponent.value);
  } else if (!point) {
    return fail(INTEGER_RANGE, start);  // digits that did not fit an integer
  }
  // The clamp bounds the loops below, which an exponent near 2147483647 would otherwise keep
  // running for hundreds of millions of steps.
  scale = std::clamp(scale, -SCALE_LIMIT, SCALE_LIMIT);
  long double value = mantissa;
  if (value != 0) {
    for (; scale >= 8; scale -= 8) value /= 1e8L;
    for (; scale <= -8; scale += 8) value *= 1e8L;
    long double power = 1;
    for (std::int64_t i = 0; i < (scale < 0 ? -scale : scale); ++i) power *= 10;
    value = scale > 0 ? value / power : value * power;
  }
  double as_double = static_cast<double>(value);
  EXPR.CONSTANT_ACCUMULATOR.TYPE = type;
  if (type == R8TYPE) {
    if (std::isinf(as_double)) return fail(EXPONENT_RANGE, start);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &as_double, sizeof bits);
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(bits);
    EXPR.CONSTANT_ACCUMULATOR.WORDS[1] = static_cast<std::uint32_t>(bits >> 32);
  } else {
    float as_float = static_cast<float>(as_double);
    if (std::isinf(as_float)) return fail(EXPONENT_RANGE, start);
    std::memcpy(&EXPR.CONSTANT_ACCUMULATOR.WORDS[0], &as_float, sizeof as_float);
  }
}

// The digit size in bits sets the base: with 3 bits the limit is 8, so '9' gives -1. The 99
// exceeds the largest base used, 16, so other characters fail too.
int digit_value(char c, int bits) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : 99;
  return value < (1 << bits) ? value : -1;
}

void finish_based(std::uint64_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  set_integer(bits);
  EXPR.CONSTANT_ACCUMULATOR.WORDS[1] = static_cast<std::uint32_t>(value >> 32);
  DRIVER.BASED_CONSTANT = 1;
  suffix_check();
  based_size_check(bits);
}

// O'...', Z'...' or B'...'; octal and binary keep the low 32 bits.
void scan_quoted_based(std::int32_t start, int bits) {
  cursor() += 2;
  std::uint64_t value = 0;
  while (at(cursor()) != QUOTE_TOKEN) {
    int digit = digit_value(TOKEN_CHARACTER(at(cursor())), bits);
    if (digit < 0 || at(cursor()) == END_TOKEN) return fail(INVALID_BASED, start);
    value = (value << bits) | static_cast<std::uint64_t>(digit);
    if (bits != 4) value &= 0xFFFFFFFFu;
    ++cursor();
  }
  ++cursor();
  finish_based(value);
}

// :17 is an octal constant without quotes.
void scan_colon_octal(std::int32_t start) {
  ++cursor();
  std::uint64_t value = 0;
  while (IS_DIGIT_TOKEN(at(cursor()))) {
    int digit = digit_value(TOKEN_CHARACTER(at(cursor())), 3);
    if (digit < 0) return fail(INVALID_BASED, start);
    value = ((value << 3) | static_cast<std::uint64_t>(digit)) & 0xFFFFFFFFu;
    ++cursor();
  }
  finish_based(value);
}

// {segment/offset}, each an INTEGER*2 constant.
void scan_segment(std::int32_t start) {
  ++cursor();
  SCAN_NUMERIC_CONSTANT();
  if (DRIVER.PENDING_MESSAGE != 0) return fail(DRIVER.PENDING_MESSAGE, start);
  if (!DRIVER.CONSTANT_IS_SHORT || at(cursor()) != SLASH) return fail(INVALID_NUMBER, start);
  // The nested scan resets the flags and the accumulator, so the segment is copied out before the
  // offset is read.
  auto segment = static_cast<std::int16_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  ++cursor();
  DRIVER.SCAN_INTEGER_ONLY = 1;
  SCAN_NUMERIC_CONSTANT();
  // scan_integer clears this flag itself, but an offset in another form, such as Z'10'S, does not
  // pass through it.
  DRIVER.SCAN_INTEGER_ONLY = 0;
  if (DRIVER.PENDING_MESSAGE != 0) return fail(DRIVER.PENDING_MESSAGE, start);
  if (!DRIVER.CONSTANT_IS_SHORT || at(cursor()) != '}') return fail(INVALID_NUMBER, start);
  ++cursor();
  std::uint32_t offset = EXPR.CONSTANT_ACCUMULATOR.WORDS[0];
  // {1S/2S} gives 1 * 65536 + 2 = 65538; a negative segment wraps modulo 2**32 and keeps its 16
  // bits in the upper half.
  set_integer(static_cast<std::uint32_t>(segment) * 65536u + offset);
  DRIVER.CONSTANT_IS_SHORT = 0;
}

void scan_integer(std::int32_t start) {
  // 2147483648 stands only as the operand of a minus sign: -2147483648.
  std::uint64_t largest = start > 1 && at(start - 1) == MINUS ? LARGEST_INTEGER + 1 : LARGEST_INTEGER;
  Digits digits = accumulate(largest);
  // The digit count is a first guess that leading zeros can mislead: 000007S loses the short flag
  // here, gets it back from the suffix and keeps it in size_check.
  if (digits.count > 5) DRIVER.CONSTANT_IS_SHORT = 0;
  if (digits.count > 3) DRIVER.CONSTANT_IS_BYTE = 0;
  if (DRIVER.SCAN_INTEGER_ONLY) {
    DRIVER.SCAN_INTEGER_ONLY = 0;
    if (digits.overflow) {
      REPORT_ERROR(INTEGER_TOO_BIG);
      // The negative number still counts as a failure for callers that test against 0, and tells
      // that the message is already out; scan_segment passes it on unchanged.
      return fail(-INTEGER_TOO_BIG, start);
    }
  } else {
    Word next = at(cursor());
    // An overflowing integer is read again from its first token, since accumulate has lost its
    // digits: 3000000000.5 is a good real, while 3000000000 alone ends in scan_real with
    // INTEGER_RANGE.
    if (digits.overflow || next == '.' || is_letter(next, 'E') || is_letter(next, 'D')) return scan_real(start);
  }
  set_integer(static_cast<std::uint32_t>(digits.value));
  suffix_check();
  size_check(static_cast<std::int64_t>(digits.value));
}

bool scan_embedded(Word token) {
  if (token != INTEGER_VALUE_TOKEN && token != INTEGER4_CONSTANT_TOKEN && token != INTEGER2_CONSTANT_TOKEN)
    return false;
  Word operand = at(cursor() + 1);
  std::int32_t value = static_cast<std::int32_t>(operand);
  // An INTEGER_VALUE_TOKEN operand is an index into the value table, counted from 1, and gives 0
  // when out of range; the other two tokens carry the value itself.
  if (token == INTEGER_VALUE_TOKEN)
    value = operand >= 1 && operand <= INTEGER_VALUE_TABLE_SIZE ? EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(operand)] : 0;
  set_integer(static_cast<std::uint32_t>(value), token == INTEGER2_CONSTANT_TOKEN ? I2TYPE : I4TYPE);
  cursor() += 2;
  size_check(value);
  return true;
}

}  // namespace

void SCAN_NUMERIC_CONSTANT() {
  start_scan();
  const std::int32_t start = cursor();
  Word token = at(start);
  if (scan_embedded(token)) return;
  if (IS_DIGIT_TOKEN(token)) return scan_integer(start);
  if (extensions()) {
    Word next = at(start + 1);
    if (next == QUOTE_TOKEN && (is_letter(token, 'O') || is_letter(token, 'Z') || is_letter(token, 'B')))
      return scan_quoted_based(start, is_letter(token, 'O') ? 3 : is_letter(token, 'Z') ? 4 : 1);
    if (token == ':' && IS_DIGIT_TOKEN(next)) return scan_colon_octal(start);
    if (token == '{') return scan_segment(start);
  }
  if (token == '.' && IS_DIGIT_TOKEN(at(start + 1))) return scan_real(start);
  fail(INVALID_NUMBER, start);
}

// Unlike SCAN_NUMERIC_CONSTANT this leaves the cursor after the digits even on overflow. With no
// digit at the cursor the result is 0 and no message is set.
void SCAN_DIGITS() {
  start_scan();
  Digits digits = accumulate(LARGEST_INTEGER);
  set_integer(static_cast<std::uint32_t>(digits.value));
  if (digits.overflow) DRIVER.PENDING_MESSAGE = INTEGER_TOO_BIG;
}

}  // namespace korvo
