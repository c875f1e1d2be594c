// Values of the command language: storing a value into a variable of the
// debuggee, converting between the debugger's types, and the arithmetic,
// logical and relational operations of expressions.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

float get_float(const DebugValue& v, int word) {
  float f;
  std::memcpy(&f, &v.words[word], sizeof f);
  return f;
}

// The low half of a double is in the first word and the high half in the next: 1.0 is held as 0
// and 0x3FF00000. put_double must keep the same order.
double get_double(const DebugValue& v, int word) {
  std::uint64_t bits = static_cast<std::uint64_t>(v.words[word + 1]) << 32 | v.words[word];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void put_float(DebugValue& v, int word, float f) { std::memcpy(&v.words[word], &f, sizeof f); }

void put_double(DebugValue& v, int word, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  v.words[word] = static_cast<std::uint32_t>(bits);
  v.words[word + 1] = static_cast<std::uint32_t>(bits >> 32);
}

// type::integer4b is left out of this group, although numeric and store_numeric know it. convtype
// therefore accepts it only when source and target are both that type, and debug_relop has to name
// it separately.
bool is_integer(std::uint16_t t) { return t == type::integer2 || t == type::integer4 || t == type::integer1; }
bool is_real(std::uint16_t t) { return t == type::real4 || t == type::real8; }
bool is_complex(std::uint16_t t) { return t == type::complex8 || t == type::complex16; }
bool is_logical(std::uint16_t t) { return t == type::logical1 || t == type::logical2 || t == type::logical4; }

// The value of an integer, real or complex cell as a complex number (the
// real part alone for the others); integers by their own width.
std::complex<double> numeric(const DebugValue& v) {
  switch (v.type) {
    case type::integer2:
      return static_cast<std::int16_t>(v.words[0] & 0xFFFF);
    case type::integer4:
    case type::integer4b:
      return static_cast<std::int32_t>(v.words[0]);
    case type::integer1:
      return static_cast<double>(v.words[0] & 0xFF);
    case type::real4:
      return get_float(v, 0);
    case type::real8:
      return get_double(v, 0);
    case type::complex8:
      return {get_float(v, 0), get_float(v, 1)};
    case type::complex16:
      return {get_double(v, 0), get_double(v, 2)};
    default:
      return 0;
  }
}

// An integer from a real, truncated toward zero, without undefined
// behaviour for values outside the 32-bit range.
std::int32_t truncated(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  // Written as a difference because 2147483648 does not fit an int before the minus sign is
  // applied.
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(d);
}

// Stores a number into a cell of a numeric type.
void store_numeric(DebugValue& v, std::uint16_t to, std::complex<double> z, std::int32_t integer) {
  // The old type must be read before the cell is cleared. It decides whether an imaginary part is
  // kept, so a caller that stores a complex result has to set the type of the cell first, as
  // debug_arith does.
  std::uint16_t from = v.type;
  v = DebugValue{};
  v.type = to;
  switch (to) {
    case type::integer2:
      // Keeps the low 16 bits and leaves the rest of the word zero: 70000 becomes 4464, and -1
      // becomes 0xFFFF.
      v.words[0] = static_cast<std::uint16_t>(integer);
      break;
    case type::integer4:
    case type::integer4b:
      v.words[0] = static_cast<std::uint32_t>(integer);
      break;
    case type::integer1:
      v.words[0] = static_cast<std::uint8_t>(integer);
      break;
    case type::real4:
      put_float(v, 0, static_cast<float>(z.real()));
      break;
    case type::real8:
      put_double(v, 0, z.real());
      break;
    case type::complex8:
      put_float(v, 0, static_cast<float>(z.real()));
      put_float(v, 1, is_complex(from) ? static_cast<float>(z.imag()) : 0.0f);
      break;
    case type::complex16:
      put_double(v, 0, z.real());
      put_double(v, 2, is_complex(from) ? z.imag() : 0.0);
      break;
    default:
      break;
  }
}

// The type that two operands are computed in: the larger type code, but
// INTEGER*1 (code 10) gives way to every other number, so that a byte
// operand does not bring the result down to a byte.
std::uint16_t common_type(std::uint16_t a, std::uint16_t b) {
  if (a == type::integer1 && b != type::integer1 && (is_integer(b) || is_real(b) || is_complex(b))) return b;
  if (b == type::integer1 && a != type::integer1 && (is_integer(a) || is_real(a) || is_complex(a))) return a;
  return std::max(a, b);
}

// The narrow kinds are sign-extended, so a true value made of all one bits stays so when widened:
// a LOGICAL*1 of 0xFF becomes -1, or 0xFFFFFFFF as LOGICAL*4.
std::int32_t logical_value(const DebugValue& v) {
  switch (v.type) {
    case type::logical1:
      return static_cast<std::int8_t>(v.words[0] & 0xFF);
    case type::logical2:
      return static_cast<std::int16_t>(v.words[0] & 0xFFFF);
    default:
      return static_cast<std::int32_t>(v.words[0]);
  }
}

// Integer arithmetic by width, wrapping; false for a division by zero.
bool integer_arith(int operation, std::uint16_t t, std::int64_t a, std::int64_t b, std::int64_t& r) {
  // The operands come from cells of at most 32 bits, so sums, products and negations fit 64 bits
  // before they are cut to width. For example, 32767 + 1 gives -32768 in INTEGER*2, and 200 + 100
  // gives 44 in INTEGER*1.
  auto wrap = [t](std::int64_t x) -> std::int64_t {
    if (t == type::integer2) return static_cast<std::int16_t>(x);
    if (t == type::integer1) return static_cast<std::uint8_t>(x);
    return static_cast<std::int32_t>(x);
  };
  switch (operation) {
    case op::add:
      r = wrap(a + b);
      return true;
    case op::subtract:
      r = wrap(a - b);
      return true;
    case op::multiply:
      r = wrap(a * b);
      return true;
    case op::negate:
      r = wrap(-a);
      return true;
    case op::divide:
    case op::mod:
      if (b == 0) return false;
      // Both results follow truncation toward zero, so the remainder takes the sign of the first
      // operand: -7 divided by 3 gives -2 and leaves -1. Working in 64 bits also keeps -2147483648
      // / -1 from overflowing; it wraps back to -2147483648.
      r = wrap(operation == op::divide ? a / b : a % b);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Converts the value in place, between numbers or between logicals. Equal types pass before any
// check, which is how character values get through. A refused conversion reports an error and
// leaves the value as it was.
bool Monitor::convtype(std::uint16_t to, DebugValue& value) {
  const std::uint16_t from = value.type;
  if (from == to) return true;
  bool allowed = false;
  if ((is_integer(from) || is_real(from) || is_complex(from)) &&
      (is_integer(to) || is_real(to) || is_complex(to)))
    allowed = true;
  if (is_logical(from) && is_logical(to)) allowed = true;
  if (!allowed) {
    yyerror("Illegal type conversion");
    return false;
  }
  if (is_logical(from)) {
    std::int32_t v = logical_value(value);
    value = DebugValue{};
    value.type = to;
    value.words[0] = to == type::logical1   ? static_cast<std::uint8_t>(v)
                     : to == type::logical2 ? static_cast<std::uint16_t>(v)
                                            : static_cast<std::uint32_t>(v);
    return true;
  }
  std::complex<double> z = numeric(value);
  // An integer source already fits 32 bits, while a real one may not and goes through truncated. A
  // real 70000.9 becomes 70000 here, and store_numeric then cuts it to 4464 for an INTEGER*2
  // target.
  std::int32_t integer = is_integer(from) ? static_cast<std::int32_t>(z.real()) : truncated(z.real());
  store_numeric(value, to, z, integer);
  return true;
}

// A null right operand means a unary operation, which is computed in the type of left. With two
// operands both are converted in place to their common type, so the caller's values may have
// changed even when the operation then fails.
bool Monitor::debug_arith(int operation, DebugValue& left, DebugValue* right, DebugValue& result) {
  std::uint16_t common = right ? common_type(left.type, right->type) : left.type;
  if (right && (!convtype(common, left) || !convtype(common, *right))) return false;
  if (operation < op::add || operation > op::mod) {
    error("internal error - unknown operation in debug_arith");
    return false;
  }
  // The outcome is built apart and copied at the end, so result stays untouched on an error and
  // may be the same object as an operand.
  DebugValue out;
  out.type = common;
  if (operation == op::mod && !(is_integer(common) || is_real(common))) {
    error("arguments to MOD must be integer, real or double precision");
    return false;
  }
  if (is_integer(common)) {
    std::int64_t a = static_cast<std::int64_t>(numeric(left).real());
    std::int64_t b = right ? static_cast<std::int64_t>(numeric(*right).real()) : 0;
    std::int64_t r = 0;
    if (!integer_arith(operation, common, a, b, r)) {
      error("integer division by zero");
      return false;
    }
    // The number passed as zero is not used for an integer target; the wrapped integer is what
    // gets stored.
    store_numeric(out, common, 0, static_cast<std::int32_t>(r));
    result = out;
    return true;
  }
  std::complex<double> a = numeric(left);
  std::complex<double> b = right ? numeric(*right) : 0;
  std::complex<double> r;
  switch (operation) {
    case op::add:
      r = a + b;
      break;
    case op::subtract:
      r = a - b;
      break;
    // Real operands are multiplied and divided as reals: the complex
    // formulas would turn 1.0/0.0 into NaN instead of Infinity.
    case op::multiply:
      if (!is_complex(common))
        r = a.real() * b.real();
      else
        r = {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
      break;
    case op::divide: {
      if (!is_complex(common)) {
        r = a.real() / b.real();
        break;
      }
      // Multiplies above and below by the conjugate of the divisor. For (1,2) / (3,4), d is 25 and
      // the quotient is (11/25, 2/25), or (0.44, 0.08).
      double d = b.real() * b.real() + b.imag() * b.imag();
      r = {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
      break;
    }
    case op::negate:
      r = -a;
      break;
    case op::mod:
      // The quotient is truncated toward zero, so the remainder follows the sign of the first
      // operand: 7.5 and 2.0 give 7.5 - 3 * 2.0 = 1.5, and -7.5 and 2.0 give -1.5.
      r = a.real() - truncated(a.real() / b.real()) * b.real();
      break;
  }
  // Single precision rounds every operation to its own width.
  if (common == type::real4 || common == type::complex8)
    r = {static_cast<float>(r.real()), static_cast<float>(r.imag())};
  store_numeric(out, common, r, 0);
  result = out;
  return true;
}

bool Monitor::debug_logop(int operation, DebugValue& left, DebugValue* right, DebugValue& result) {
  // Taken before the operands are converted, because convtype overwrites their types. The work is
  // done in LOGICAL*4 and the result is brought back to this type at the end, so two LOGICAL*1
  // operands give a LOGICAL*1.
  std::uint16_t common = right ? std::max(left.type, right->type) : left.type;
  if (!convtype(type::logical4, left)) return false;
  if (right && !convtype(type::logical4, *right)) return false;
  std::uint32_t a = left.words[0], b = right ? right->words[0] : 0, r;
  switch (operation) {
    case op::and_:
      r = a != 0 && b != 0;
      break;
    case op::or_:
      r = a != 0 || b != 0;
      break;
    case op::eqv:
      r = a == b;
      break;
    case op::neqv:
      // The exclusive or is non-zero exactly when the two words differ, which makes it the
      // opposite of eqv. It can give a value other than 1: 0 and -1 give 0xFFFFFFFF.
      r = a ^ b;
      break;
    case op::not_:
      r = a == 0;
      break;
    default:
      error("internal error - unknown operation in debug_logop");
      return false;
  }
  result = DebugValue{};
  result.type = type::logical4;
  result.words[0] = r;
  return convtype(common, result);
}

// Brings both operands to a common type in place, then works out the outcomes and picks from them
// by operation. The result is LOGICAL*4 with 1 or 0, whatever the operands were.
bool Monitor::debug_relop(int operation, DebugValue& left, DebugValue& right, DebugValue& result) {
  std::uint16_t common = common_type(left.type, right.type);
  if (is_complex(common) && operation != op::eq && operation != op::ne) {
    error("can only compare complex quantities for equality/inequality");
    return false;
  }
  if (!convtype(common, left) || !convtype(common, right)) return false;
  // Each of the three outcomes is found for itself: a NaN is neither less
  // than, equal to nor greater than anything, and satisfies only .NE.
  bool equal = false, less = false, greater = false;
  if (common == type::character) {
    // The shorter text is padded with blanks to the length of the other, so 'AB' equals 'AB  ' and
    // trailing blanks do not count. The copies keep the padding out of the operands.
    std::size_t n = std::max(left.text.size(), right.text.size());
    std::string a = left.text, b = right.text;
    a.resize(n, ' ');
    b.resize(n, ' ');
    int c = std::memcmp(a.data(), b.data(), n);
    equal = c == 0;
    less = c < 0;
    greater = c > 0;
  } else if (is_integer(common) || is_real(common) || is_complex(common) || common == type::integer4b) {
    std::complex<double> a = numeric(left), b = numeric(right);
    equal = a == b;
    less = !is_complex(common) && a.real() < b.real();
    greater = !is_complex(common) && a.real() > b.real();
  }
  bool r;
  switch (operation) {
    case op::eq:
      r = equal;
      break;
    case op::ne:
      r = !equal;
      break;
    case op::lt:
      r = less;
      break;
    case op::le:
      // Not the same as "not greater": with a NaN all three outcomes are false, so .LE. and .GE.
      // must both come out false.
      r = less || equal;
      break;
    case op::gt:
      r = greater;
      break;
    case op::ge:
      r = greater || equal;
      break;
    default:
      error("internal error - unknown operation in debug_relop");
      return false;
  }
  result = DebugValue{};
  result.type = type::logical4;
  result.words[0] = r ? 1 : 0;
  return true;
}

// Every check and conversion is done before the first write, so a refused assignment leaves the
// debuggee's memory as it was. The value is a copy, so converting it does not affect the caller.
bool Monitor::set_value(const SymInfo& info, const Subscripts* subscripts, DebugValue value) {
  if (info.is_parameter) {
    error(format("%s is a PARAMETER", info.name.c_str()));
    return false;
  }
  std::int32_t offset;
  if (!get_offset(info, subscripts, offset)) return false;
  if (info.base_type != type::character && !convtype(info.base_type, value)) return false;
  if (info.base_type == type::character && value.type != type::character) {
    yyerror("Illegal type conversion");
    return false;
  }
  std::uint32_t address = info.address + static_cast<std::uint32_t>(offset);
  if (info.base_type == type::character) {
    // A bound of -1 means that it was not given, and an upper bound beyond the variable is cut to
    // its length. For a length of 10, the substring (3:20) becomes 3 to 10: eight bytes, starting
    // two bytes after the variable's address.
    std::int32_t first = subscripts && subscripts->first != -1 ? subscripts->first : 1;
    std::int32_t last = subscripts && subscripts->last != -1 ? std::min(info.charlen, subscripts->last) : info.charlen;
    if (first < 1 || last < first) return true;  // an empty substring stores nothing
    std::uint32_t count = std::min(static_cast<std::uint32_t>(last - first + 1), CHARACTER_LIMIT);
    std::uint32_t at = address + static_cast<std::uint32_t>(first - 1);
    if (diag) dprintf("Modifying %d bytes at address 0x%x\n", count, at);
    // Whole words are read, changed and written, so that the bytes around
    // the substring keep their values.
    std::uint32_t word_count = (count + 3) / 4;
    std::vector<std::uint8_t> words(word_count * 4);
    for (std::uint32_t w = 0; w < word_count; ++w) {
      std::uint32_t v = childcore4(at + 4 * w);
      std::memcpy(&words[4 * w], &v, 4);
    }
    for (std::uint32_t i = 0; i < count; ++i)
      words[i] = i < value.text.size() ? static_cast<std::uint8_t>(value.text[i]) : ' ';
    for (std::uint32_t w = 0; w < word_count; ++w) setchildcore4(at + 4 * w, le32(&words[4 * w]));
    return true;
  }
  int size = bytes(info.base_type);
  switch (size) {
    case 1:
    case 2: {
      // Memory is changed four bytes at a time, so the neighbours of a small variable must be read
      // and put back. Storing the byte 0x7F over the word 0x11223344 writes 0x1122337F.
      std::uint32_t word = childcore4(address);
      std::uint32_t mask = size == 1 ? 0xFFu : 0xFFFFu;
      setchildcore4(address, (word & ~mask) | (value.words[0] & mask));
      return true;
    }
    case 4:
    case 8:
    case 16:
      // The words go out in the order in which the cell holds them, so a REAL*8 has its low half
      // at the lower address, and a COMPLEX*16 has its real part before the imaginary one.
      for (int w = 0; w < size / 4; ++w) setchildcore4(address + 4 * w, value.words[w]);
      return true;
    default:
      error("unknown type");
      return false;
  }
}

}  // namespace kordbg
