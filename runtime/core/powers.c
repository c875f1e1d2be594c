/* The power routines of real and integer operands (XXJJ##, XXRJ##, ...),
   after their register entries in intrinsic_entries.S have taken the
   operands: integer ones widened to 32 bits, floating ones in extended
   precision. */
#include <math.h>
#include <stdint.h>

#include "core.h"

static void refuse_zero_to_negative_power(void) { rt_failure("Zero raised to a negative power"); }

/* Square and multiply; the product wraps at 32 bits like the processor's
   multiplication. */
int rt_power_integer(int base, int exponent)
{
    if (exponent < 0) {
        if (base == 0)
            refuse_zero_to_negative_power();
        if (base == 1)
            return 1;
        if (base == -1)
            return (exponent & 1) ? -1 : 1;
        return 0;
    }
    uint32_t result = 1, factor = (uint32_t)base;
    for (uint32_t n = (uint32_t)exponent; n > 0; n >>= 1) {
        if (n & 1)
            result *= factor;
        factor *= factor;
    }
    return (int)result;
}

/* A result too large is an overflow, which the processor reports. */
long double rt_power_real_integer(long double base, int exponent)
{
    if (base == 0 && exponent < 0)
        refuse_zero_to_negative_power();
    uint32_t n = exponent < 0 ? 0u - (uint32_t)exponent : (uint32_t)exponent;
    long double result = 1, factor = base;
    for (; n > 0; n >>= 1) {
        if (n & 1)
            result *= factor;
        factor *= factor;
    }
    return exponent < 0 ? 1 / result : result;
}

long double rt_power_real(long double base, long double exponent)
{
    if (base == 0 && exponent < 0)
        refuse_zero_to_negative_power();
    if (base < 0 && exponent != truncl(exponent))
        rt_failure("Negative number raised to a power that is not a whole number");
    int done;
    long double result = rt_power_positive(base, exponent, &done);
    return done ? result : powl(base, exponent);
}

long double rt_power_integer_real(int base, long double exponent)
{
    return rt_power_real(base, exponent);
}
