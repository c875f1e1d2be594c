// Complex product and quotient in extended precision, as the x87 computes
// them, for folding complex constants.
#pragma once

#include <complex>

namespace platform {

using ExtendedComplex = std::complex<long double>;

ExtendedComplex CMPY(ExtendedComplex left, ExtendedComplex right);
// Scaled division, so that neither overflow nor underflow comes from the
// squares of the divisor's parts. A zero divisor gives infinities or NaNs.
ExtendedComplex CDIV(ExtendedComplex dividend, ExtendedComplex divisor);

}  // namespace platform
