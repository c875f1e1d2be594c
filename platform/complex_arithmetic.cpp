/*
 * Multiplies and divides complex numbers in long double.
 */
#include "complex_arithmetic.h"

#include <cmath>

namespace platform {

ExtendedComplex CMPY(ExtendedComplex left, ExtendedComplex right) {
  long double a = left.real(), b = left.imag(), c = right.real(), d = right.imag();
  return {a * c - b * d, a * d + b * c};
}

ExtendedComplex CDIV(ExtendedComplex dividend, ExtendedComplex divisor) {
  long double a = dividend.real(), b = dividend.imag();
  long double c = divisor.real(), d = divisor.imag();
  if (c == 0 && d == 0) return {a / c, b / c};
  // Dividing by the larger part keeps the ratio at 1 or below.
  if (std::fabs(c) >= std::fabs(d)) {
    long double ratio = d / c, denominator = c + d * ratio;
    return {(a + b * ratio) / denominator, (b - a * ratio) / denominator};
  }
  // For (1+2i)/(3+4i) the ratio is 0.75 and the denominator 6.25, giving 0.44+0.08i.
  long double ratio = c / d, denominator = c * ratio + d;
  return {(a * ratio + b) / denominator, (b * ratio - a) / denominator};
}

}  // namespace platform
