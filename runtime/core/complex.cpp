// Complex arithmetic of compiled code: the product and quotient that
// expressions call (CMPY##, CDIV##), the complex intrinsic functions and
// the powers with a complex base or exponent, after their register entries
// in intrinsic_entries.S have stored the operands. Everything is computed
// in extended precision with the same product and quotient as the
// compiler's constant folding, so folded and computed values agree.
#include <cmath>
#include <complex>
#include <cstdint>

#include "../../platform/complex_arithmetic.h"

extern "C" {
#include "core.h"
}

namespace {

using platform::ExtendedComplex;

static_assert(sizeof(long double) == 12, "operands are stored as 12-byte x87 values");

// Fortran type codes of the values that the routines read.
enum ValueType { INTEGER1 = 1, INTEGER2, INTEGER4, REAL4, REAL8, COMPLEX8, COMPLEX16 };

ExtendedComplex value_at(const void* address, int type) {
  switch (type) {
    case INTEGER1: return *static_cast<const int8_t*>(address);
    case INTEGER2: return *static_cast<const int16_t*>(address);
    case INTEGER4: return *static_cast<const int32_t*>(address);
    case REAL4: return *static_cast<const float*>(address);
    case REAL8: return *static_cast<const double*>(address);
    case COMPLEX8: {
      const float* parts = static_cast<const float*>(address);
      return {parts[0], parts[1]};
    }
    default: {
      const double* parts = static_cast<const double*>(address);
      return {parts[0], parts[1]};
    }
  }
}

void store(long double result[2], ExtendedComplex value) {
  result[0] = value.real();
  result[1] = value.imag();
}

// z**n by squaring; a negative n divides 1 by the power, so that zero
// raised to it is a division by zero that the processor reports.
ExtendedComplex integer_power(ExtendedComplex z, int32_t n) {
  ExtendedComplex result = 1, factor = z;
  for (uint32_t k = n < 0 ? 0u - uint32_t(n) : uint32_t(n); k > 0; k >>= 1) {
    if (k & 1) result = platform::CMPY(result, factor);
    factor = platform::CMPY(factor, factor);
  }
  return n < 0 ? platform::CDIV(1, result) : result;
}

// The complex functions from the library's real ones, which are exact to
// a unit of extended precision: e^(a+ib) = e^a (cos b + i sin b), and so on.
ExtendedComplex exponential(ExtendedComplex z) {
  const long double magnitude = rt_exponential(z.real());
  if (z.imag() == 0) return {magnitude, z.imag()};
  return {magnitude * rt_cosine(z.imag()), magnitude * rt_sine(z.imag())};
}

// ln|z| + i arg z; |z| from the squares, which cannot overflow in extended
// precision for the values that programs hold.
ExtendedComplex logarithm(ExtendedComplex z) {
  const long double a = z.real(), b = z.imag();
  if (!std::isfinite(a) || !std::isfinite(b) || (a == 0 && b == 0)) return std::log(z);
  return {0.5L * rt_log(a * a + b * b), rt_arctangent2(b, a)};
}

ExtendedComplex sine(ExtendedComplex z) {
  const long double a = z.real(), b = z.imag();
  return {rt_sine(a) * rt_hyperbolic_cosine(b), rt_cosine(a) * rt_hyperbolic_sine(b)};
}

ExtendedComplex cosine(ExtendedComplex z) {
  const long double a = z.real(), b = z.imag();
  return {rt_cosine(a) * rt_hyperbolic_cosine(b), -(rt_sine(a) * rt_hyperbolic_sine(b))};
}

ExtendedComplex general_power(ExtendedComplex z, ExtendedComplex w) {
  if (z == ExtendedComplex(0)) {
    if (w == ExtendedComplex(0)) return 1;
    if (w.real() > 0) return 0;
    rt_failure("Zero raised to a power whose real part is not positive");
  }
  return exponential(platform::CMPY(w, logarithm(z)));
}

}  // namespace

// The four operands as the x87 stack held them: right real and imaginary
// parts, then left ones; the result goes into the first two.
extern "C" void rt_complex_product(long double operands[4]) {
  store(operands, platform::CMPY({operands[2], operands[3]}, {operands[0], operands[1]}));
}

extern "C" void rt_complex_quotient(long double operands[4]) {
  store(operands, platform::CDIV({operands[2], operands[3]}, {operands[0], operands[1]}));
}

// The complex intrinsics CSQRT, CEXP, CLOG, CSIN, CCOS and CONJG (and their
// COMPLEX*16 forms), by the function number that the entry passes.
extern "C" void rt_complex_function(long double result[2], void* const* arguments, int function, int type) {
  ExtendedComplex z = value_at(arguments[0], type);
  switch (function) {
    case 0: store(result, std::sqrt(z)); break;
    case 1: store(result, exponential(z)); break;
    case 2: store(result, logarithm(z)); break;
    case 3: store(result, sine(z)); break;
    case 4: store(result, cosine(z)); break;
    default: store(result, std::conj(z)); break;
  }
}

// The powers XXCJ#, XXJC#, XXZD# ... whose base or exponent is complex.
extern "C" void rt_complex_power(long double result[2], void* const* arguments, int base_type,
                                 int exponent_type) {
  ExtendedComplex z = value_at(arguments[0], base_type);
  if (exponent_type <= INTEGER4)
    store(result, integer_power(z, int32_t(value_at(arguments[1], exponent_type).real())));
  else
    store(result, general_power(z, value_at(arguments[1], exponent_type)));
}
