/* Intrinsic functions that compiled code calls as ordinary Fortran
   functions: arguments by address, a REAL or DOUBLE PRECISION result in
   ST0, an integer one in AL, AX or EAX. They are called by name where no
   in-line form or register form exists, and passed where a program gives
   an intrinsic's name as an actual argument. Everything is computed in
   extended precision; the caller rounds when it stores. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core.h"

/* SIGN takes a NaN's sign from its sign bit. DIM of a NaN is a NaN: the
   difference when a > b, zero when a <= b, and a - b when neither holds. */
static long double sign_of(long double a, long double b)
{
    return b < 0 || (isnan(b) && signbit(b)) ? -fabsl(a) : fabsl(a);
}
static long double positive_difference(long double a, long double b) { return a <= b ? 0 : a - b; }

/* The functions are evaluated with the x87 exceptions masked, so that
   every one of them ends the same way on bad arguments, whatever the C
   library does inside: a finite argument that gives no finite result is
   a domain error (with its own text) or an overflow. */
enum { DOMAIN_ONLY = 0, MAY_OVERFLOW = 1 };

static unsigned short quiet_control_word(void)
{
    unsigned short saved, quiet;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    quiet = saved | 0x3f;
    __asm__ volatile("fldcw %0" : : "m"(quiet));
    return saved;
}

static long double checked(unsigned short saved, int arguments_finite, long double result,
                           const char *domain_error, int may_overflow)
{
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(saved));
    if (arguments_finite && !isfinite(result)) {
        if (may_overflow && isinf(result))
            rt_failure("Floating point arithmetic overflow");
        rt_failure("%s", domain_error);
    }
    return result;
}

static long double evaluate1(long double (*function)(long double), long double x, const char *domain_error,
                             int may_overflow)
{
    unsigned short saved = quiet_control_word();
    return checked(saved, isfinite(x), function(x), domain_error, may_overflow);
}

static long double evaluate2(long double (*function)(long double, long double), long double x, long double y,
                             const char *domain_error, int may_overflow)
{
    unsigned short saved = quiet_control_word();
    return checked(saved, isfinite(x) && isfinite(y), function(x, y), domain_error, may_overflow);
}

static const char logarithm_domain[] = "Logarithm of zero or of a negative number";
static const char no_domain[] = "Invalid argument to an intrinsic function";

/* The functions proper, shared by the short-call entries (which pass
   extended values) and the Fortran-function forms below. The elementary
   functions are computed in elementary.c, which leaves the arguments it
   cannot take with certainty to the checked forms here. */
#define CHECKED_1(name, function, domain_error, may_overflow)                                     \
    long double name(long double x) { return evaluate1(function, x, domain_error, may_overflow); }
#define CHECKED_2(name, function, domain_error, may_overflow)                                     \
    long double name(long double x, long double y)                                                \
    {                                                                                             \
        return evaluate2(function, x, y, domain_error, may_overflow);                            \
    }

CHECKED_1(rt_checked_log, logl, logarithm_domain, DOMAIN_ONLY)
CHECKED_1(rt_checked_log10, log10l, logarithm_domain, DOMAIN_ONLY)
CHECKED_1(rt_checked_log2, log2l, logarithm_domain, DOMAIN_ONLY)
CHECKED_1(rt_square_root, sqrtl, "Negative argument to square root", DOMAIN_ONLY)
CHECKED_1(rt_checked_arcsine, asinl, "Argument of ASIN outside -1 to 1", DOMAIN_ONLY)
CHECKED_1(rt_checked_arccosine, acosl, "Argument of ACOS outside -1 to 1", DOMAIN_ONLY)
CHECKED_1(rt_checked_arctangent, atanl, no_domain, DOMAIN_ONLY)
CHECKED_1(rt_checked_exponential, expl, no_domain, MAY_OVERFLOW)
CHECKED_1(rt_checked_sine, sinl, no_domain, DOMAIN_ONLY)
CHECKED_1(rt_checked_cosine, cosl, no_domain, DOMAIN_ONLY)
CHECKED_1(rt_checked_tangent, tanl, no_domain, MAY_OVERFLOW)
CHECKED_1(rt_checked_hyperbolic_sine, sinhl, no_domain, MAY_OVERFLOW)
CHECKED_1(rt_checked_hyperbolic_cosine, coshl, no_domain, MAY_OVERFLOW)
CHECKED_1(rt_checked_hyperbolic_tangent, tanhl, no_domain, DOMAIN_ONLY)
CHECKED_2(rt_checked_arctangent2, atan2l, no_domain, DOMAIN_ONLY)
CHECKED_2(rt_magnitude, hypotl, no_domain, MAY_OVERFLOW)
CHECKED_2(rt_remainder, fmodl, "MOD with a zero divisor", DOMAIN_ONLY)

#define REAL_FUNCTION_1(real_name, double_name, function)                                         \
    long double real_name(const float *x) { return function(*x); }                              \
    long double double_name(const double *x) { return function(*x); }

#define REAL_FUNCTION_2(real_name, double_name, function)                                         \
    long double real_name(const float *x, const float *y) { return function(*x, *y); }           \
    long double double_name(const double *x, const double *y) { return function(*x, *y); }

REAL_FUNCTION_1(rt_abs, rt_dabs, fabsl)
REAL_FUNCTION_1(rt_acos, rt_dacos, rt_arccosine)
REAL_FUNCTION_1(rt_asin, rt_dasin, rt_arcsine)
REAL_FUNCTION_1(rt_atan, rt_datan, rt_arctangent)
REAL_FUNCTION_1(rt_cos, rt_dcos, rt_cosine)
REAL_FUNCTION_1(rt_cosh, rt_dcosh, rt_hyperbolic_cosine)
REAL_FUNCTION_1(rt_exp, rt_dexp, rt_exponential)
REAL_FUNCTION_1(rt_alog, rt_dlog, rt_log)
REAL_FUNCTION_1(rt_alog10, rt_dlog10, rt_log10)
REAL_FUNCTION_1(rt_alog2, rt_dlog2, rt_log2)
REAL_FUNCTION_1(rt_aint, rt_dint, truncl)
REAL_FUNCTION_1(rt_anint, rt_dnint, roundl)
REAL_FUNCTION_1(rt_sin, rt_dsin, rt_sine)
REAL_FUNCTION_1(rt_sinh, rt_dsinh, rt_hyperbolic_sine)
REAL_FUNCTION_1(rt_sqrt, rt_dsqrt, rt_square_root)
REAL_FUNCTION_1(rt_tan, rt_dtan, rt_tangent)
REAL_FUNCTION_1(rt_tanh, rt_dtanh, rt_hyperbolic_tangent)
REAL_FUNCTION_2(rt_atan2, rt_datan2, rt_arctangent2)
REAL_FUNCTION_2(rt_amod, rt_dmod, rt_remainder)
REAL_FUNCTION_2(rt_sign, rt_dsign, sign_of)
REAL_FUNCTION_2(rt_dim, rt_ddim, positive_difference)

long double rt_dprod(const float *x, const float *y) { return (long double)*x * *y; }

/* Functions of a complex argument with a real result. */
long double rt_cabs(const float z[2]) { return rt_magnitude(z[0], z[1]); }
long double rt_cdabs(const double z[2]) { return rt_magnitude(z[0], z[1]); }
long double rt_aimag(const float z[2]) { return z[1]; }
long double rt_dimag(const double z[2]) { return z[1]; }

/* The integer routines come in three widths, named by the first letter of
   their result type: H INTEGER*1, I INTEGER*2, J INTEGER*4. They compute
   in 32 bits (wrapping as the processor does) and keep the low bits. */

static uint32_t low_bits(int width) { return width >= 32 ? 0xffffffffu : (1u << width) - 1; }

/* Positive counts shift right, negative ones left; bits shifted beyond
   the width are lost. */
static uint32_t logical_shift(uint32_t value, int count, int width)
{
    value &= low_bits(width);
    if (count >= width || -count >= width)
        return 0;
    return count >= 0 ? value >> count : (value << -count) & low_bits(width);
}

/* Bits a to b of the value, counted from its most significant bit as 1,
   moved down to the low end. */
static uint32_t bit_field(uint32_t value, int a, int b, int width)
{
    if (a < 1)
        a = 1;
    if (b > width)
        b = width;
    if (a > b)
        return 0;
    return ((value & low_bits(width)) & (low_bits(width) >> (a - 1))) >> (width - b);
}

/* The n lowest (right) or highest (left) bits of the value. */
static uint32_t right_bits(uint32_t value, int n, int width)
{
    return n >= width ? value : n <= 0 ? 0 : value & low_bits(n);
}

static uint32_t left_bits(uint32_t value, int n, int width)
{
    return n >= width ? value : n <= 0 ? 0 : value & low_bits(width) & ~low_bits(width - n);
}

static int32_t remainder_of(int32_t a, int32_t b)
{
    if (b == 0)
        rt_failure("Integer divide by zero in MOD");
    return b == -1 ? 0 : a % b;
}

static int32_t nearest_integer(long double x, int32_t least, int32_t most)
{
    long double nearest = roundl(x);
    if (!(nearest >= least && nearest <= most))
        rt_failure("Floating point number too big for integer conversion");
    return (int32_t)nearest;
}

/* INDEX: the position of the first occurrence of q in s, 0 when none. */
static int32_t index_of(const char *s, int s_length, const char *q, int q_length)
{
    for (int i = 0; i + q_length <= s_length; i++)
        if (memcmp(s + i, q, q_length > 0 ? (size_t)q_length : 0) == 0)
            return i + 1;
    return 0;
}

#define INTEGER_ROUTINES(p, type, width, least, most)                                             \
    type rt_##p##dim(const type *a, const type *b)                                                \
    {                                                                                             \
        return (type)(*a > *b ? (uint32_t)*a - (uint32_t)*b : 0);                                 \
    }                                                                                             \
    type rt_##p##sign(const type *a, const type *b)                                               \
    {                                                                                             \
        uint32_t magnitude = *a < 0 ? 0u - (uint32_t)*a : (uint32_t)*a;                           \
        return (type)(*b >= 0 ? magnitude : 0u - magnitude);                                      \
    }                                                                                             \
    type rt_##p##abs(const type *a) { return (type)(*a < 0 ? 0u - (uint32_t)*a : (uint32_t)*a); } \
    type rt_##p##mod(const type *a, const type *b) { return (type)remainder_of(*a, *b); }         \
    type rt_##p##dnin(const double *x) { return (type)nearest_integer(*x, least, most); }         \
    type rt_##p##nint(const float *x) { return (type)nearest_integer(*x, least, most); }          \
    type rt_##p##ndex(const char *s, const char *q, int s_length, int q_length)                   \
    {                                                                                             \
        return (type)index_of(s, s_length, q, q_length);                                          \
    }                                                                                             \
    type rt_##p##len(const char *s, int length) { return (type)length; }                          \
    type rt_##p##bits(const type *x, const short *a, const short *b)                              \
    {                                                                                             \
        return (type)bit_field((uint32_t)*x, *a, *b, width);                                      \
    }                                                                                             \
    type rt_##p##rt(const type *x, const short *n) { return (type)right_bits((uint32_t)*x, *n, width); } \
    type rt_##p##lt(const type *x, const short *n) { return (type)left_bits((uint32_t)*x, *n, width); }  \
    type rt_##p##shft(const type *x, const short *m, const short *k)                              \
    {                                                                                             \
        return (type)logical_shift(logical_shift((uint32_t)*x, *m, width), *k, width);            \
    }

INTEGER_ROUTINES(h, signed char, 8, -128, 127)
INTEGER_ROUTINES(i, short, 16, -32768, 32767)
INTEGER_ROUTINES(j, int, 32, INT32_MIN, INT32_MAX)
