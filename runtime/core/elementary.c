/* The elementary functions of compiled programs (EXP, LOG, SIN, ATAN2,
   SINH, real powers, ...), computed straight on the x87: an argument
   reduction in extended precision, then the coprocessor's own F2XM1,
   FYL2X and FPATAN, or a polynomial, on a range where each is exact to
   about an extended-precision unit. The results keep well inside a unit
   in the last place of DOUBLE PRECISION, without the cost of switching the
   control word and calling the C library's long-double routines.

   Every argument the fast forms cannot take with certainty (NaNs,
   infinities, zeros of ATAN2, results that overflow or fall below the
   normal range, sines of huge arguments) goes to the checked forms in
   intrinsics.c, which give the failure reports; so no exception is raised
   here that the checked forms would not have raised. */
#include <math.h>

#include "core.h"

/* pi/2 in three parts: the first two have 43 significant bits, so that
   their products by a quadrant count below 2^21 are exact. */
static const long double PIO2_1 = 0xc90fdaa221600000p-63L;
static const long double PIO2_2 = 0x8c234c4c66200000p-107L;
static const long double PIO2_3 = 0x8b80dc1cd129024ep-151L;
static const long double TWO_OVER_PI = 0xa2f9836e4e44152ap-64L;
/* ln 2 in two parts, the first with 48 bits: exact times any exponent. */
static const long double LN2_HI = 0xb17217f7d1cf0000p-64L;
static const long double LN2_LO = 0xf35793c7673007e6p-113L;
static const long double LN2 = 0xb17217f7d1cf79acp-64L;
static const long double LOG2E = 0xb8aa3b295c17f0bcp-63L;
static const long double LG2 = 0x9a209a84fbcff799p-65L;

/* Below this magnitude x is its own sine, tangent, arc sine, arc tangent
   and hyperbolic sine and tangent, to the last extended bit. */
static const long double TINY = 0x1p-34L;
/* The largest argument whose sine the reduction below takes exactly. */
static const long double REDUCIBLE = 1.0e6L;
/* ln of the largest and of the smallest normal extended value, inside. */
static const long double EXP_HIGHEST = 11356.5L;
static const long double EXP_LOWEST = -11355.0L;
/* Where e^-a is still a normal number. */
static const long double HYPERBOLIC_HIGHEST = 11350.0L;

static inline long double x87_round(long double x)
{
    __asm__("frndint" : "+t"(x));
    return x;
}

/* x times 2 to the power n (n whole). */
static inline long double x87_scale(long double x, long double n)
{
    __asm__("fscale" : "+t"(x) : "u"(n));
    return x;
}

/* 2^x - 1 for |x| <= 1. */
static inline long double x87_exp2m1(long double x)
{
    __asm__("f2xm1" : "+t"(x));
    return x;
}

/* y times log2(x) for x > 0. */
static inline long double x87_ylog2(long double x, long double y)
{
    long double result;
    __asm__("fyl2x" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

/* The angle of (x, y), atan(y/x) with the quadrant. */
static inline long double x87_angle(long double y, long double x)
{
    long double result;
    __asm__("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

static inline long double x87_sqrt(long double x)
{
    __asm__("fsqrt" : "+t"(x));
    return x;
}

/* A whole number held in extended precision, as an int. */
static inline int x87_int(long double whole)
{
    int result;
    __asm__("fistl %0" : "=m"(result) : "t"(whole));
    return result;
}

/* x = n ln2 + r with |r| <= ln2/2 (n whole): gives 2^(r log2 e) - 1 = e^r - 1
   and n. */
static long double exp_reduced_m1(long double x, long double *n)
{
    *n = x87_round(x * LOG2E);
    long double r = (x - *n * LN2_HI) - *n * LN2_LO;
    return x87_exp2m1(r * LOG2E);
}

/* e^x = 2^n e^r for EXP_LOWEST < x < EXP_HIGHEST. */
static long double exp_in_range(long double x)
{
    long double n;
    long double m = exp_reduced_m1(x, &n);
    return x87_scale(m + 1.0L, n);
}

/* e^a - 1 for 0 <= a < EXP_HIGHEST, without the cancellation of e^a - 1
   for small a. */
static long double expm1_nonnegative(long double a)
{
    if (a < TINY) return a;
    long double n;
    long double m = exp_reduced_m1(a, &n);
    if (n == 0) return m;
    /* 2^n (m + 1) - 1, with 2^n - 1 exact. */
    return x87_scale(m, n) + (x87_scale(1.0L, n) - 1.0L);
}

long double rt_exponential(long double x)
{
    if (!(x > EXP_LOWEST && x < EXP_HIGHEST)) return rt_checked_exponential(x);
    if (fabsl(x) < TINY) return 1.0L + x;
    return exp_in_range(x);
}

static long double logarithm(long double x, long double factor, long double (*checked)(long double))
{
    if (!(x > 0 && isfinite(x))) return checked(x);
    return x87_ylog2(x, factor);
}

long double rt_log(long double x) { return logarithm(x, LN2, rt_checked_log); }
long double rt_log10(long double x) { return logarithm(x, LG2, rt_checked_log10); }
long double rt_log2(long double x) { return logarithm(x, 1.0L, rt_checked_log2); }

/* The Taylor coefficients (-1)^n/(2n+1)! and (-1)^n/(2n)!, n = 1 to 11:
   on |r| <= pi/4 the first term left out is below 2^-70 of the sum. The
   polynomials give what FSIN and FCOS give on that range, in a time of
   the same order, and keep exact where the coprocessor is emulated. */
static const long double SINE_TERMS[] = {
    -0xaaaaaaaaaaaaaaabp-66L, 0x8888888888888889p-70L,  -0xd00d00d00d00d00dp-76L, 0xb8ef1d2ab6399c7dp-82L,
    -0xd7322b3faa271c7fp-89L, 0xb092309d43684be5p-96L,  -0xd73f9f399dc0f88fp-104L, 0xca963b81856a5359p-112L,
    -0x97a4da340a0ab926p-120L, 0xb8dc77b6e7ab8c5fp-129L, -0xbb0da098b1c0ceccp-138L,
};
static const long double COSINE_TERMS[] = {
    -0x8000000000000000p-64L, 0xaaaaaaaaaaaaaaabp-68L,  -0xb60b60b60b60b60bp-73L, 0xd00d00d00d00d00dp-79L,
    -0x93f27dbbc4fae397p-85L, 0x8f76c77fc6c4bdaap-92L,  -0xc9cba54603e4e906p-100L, 0xd73f9f399dc0f88fp-108L,
    -0xb413c31dcbecbbdep-116L, 0xf2a15d201011283dp-125L, -0x8671cb6dbfc294a3p-133L,
};
enum { TERM_COUNT = sizeof SINE_TERMS / sizeof SINE_TERMS[0] };

/* The sum of terms[i] z^(i+1), i = 0 to TERM_COUNT - 1, by Horner's rule. */
static long double series(const long double *terms, long double z)
{
    long double sum = terms[TERM_COUNT - 1];
    for (int i = TERM_COUNT - 2; i >= 0; i--) sum = sum * z + terms[i];
    return sum * z;
}

/* sin r and cos r for |r| <= pi/4 and a little. */
static long double sine_reduced(long double r) { return r + r * series(SINE_TERMS, r * r); }
static long double cosine_reduced(long double r) { return 1.0L + series(COSINE_TERMS, r * r); }

/* Reduces x (|x| <= REDUCIBLE) to r = x - k pi/2, |r| <= pi/4 and a little;
   gives k mod 4. */
static int quadrant_reduced(long double x, long double *r)
{
    long double k = x87_round(x * TWO_OVER_PI);
    *r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    return x87_int(k) & 3;
}

long double rt_sine(long double x)
{
    long double r;
    if (!(fabsl(x) <= REDUCIBLE)) return rt_checked_sine(x);
    if (fabsl(x) < TINY) return x;
    switch (quadrant_reduced(x, &r)) {
        case 0: return sine_reduced(r);
        case 1: return cosine_reduced(r);
        case 2: return -sine_reduced(r);
        default: return -cosine_reduced(r);
    }
}

long double rt_cosine(long double x)
{
    long double r;
    if (!(fabsl(x) <= REDUCIBLE)) return rt_checked_cosine(x);
    if (fabsl(x) < TINY) return 1.0L;
    switch (quadrant_reduced(x, &r)) {
        case 0: return cosine_reduced(r);
        case 1: return -sine_reduced(r);
        case 2: return -cosine_reduced(r);
        default: return sine_reduced(r);
    }
}

long double rt_tangent(long double x)
{
    long double r;
    if (!(fabsl(x) <= REDUCIBLE)) return rt_checked_tangent(x);
    if (fabsl(x) < TINY) return x;
    int quadrant = quadrant_reduced(x, &r);
    if (r == 0) return rt_checked_tangent(x);
    long double s = sine_reduced(r), c = cosine_reduced(r);
    return (quadrant & 1) ? -c / s : s / c;
}

long double rt_arctangent(long double x)
{
    if (!isfinite(x)) return rt_checked_arctangent(x);
    if (fabsl(x) < TINY) return x;
    return x87_angle(x, 1.0L);
}

long double rt_arctangent2(long double y, long double x)
{
    /* Zeros, and quotients so small that the angle could be subnormal. */
    if (!isfinite(x) || !isfinite(y) || y == 0 || fabsl(y) < fabsl(x) * 0x1p-64L)
        return rt_checked_arctangent2(y, x);
    return x87_angle(y, x);
}

/* sqrt(1 - x^2) as (1 - x)(1 + x): exact where 1 - x^2 would cancel. */
static long double cosine_of_arcsine(long double x) { return x87_sqrt((1.0L - x) * (1.0L + x)); }

long double rt_arcsine(long double x)
{
    if (!(fabsl(x) <= 1)) return rt_checked_arcsine(x);
    if (fabsl(x) < TINY) return x;
    return x87_angle(x, cosine_of_arcsine(x));
}

long double rt_arccosine(long double x)
{
    if (!(fabsl(x) <= 1)) return rt_checked_arccosine(x);
    return x87_angle(cosine_of_arcsine(x), x);
}

long double rt_hyperbolic_sine(long double x)
{
    long double a = fabsl(x);
    if (!(a < HYPERBOLIC_HIGHEST)) return rt_checked_hyperbolic_sine(x);
    if (a < TINY) return x;
    /* (e^a - e^-a)/2 = (E + E/(E + 1))/2 with E = e^a - 1. */
    long double e = expm1_nonnegative(a);
    long double s = 0.5L * (e + e / (e + 1.0L));
    return x < 0 ? -s : s;
}

long double rt_hyperbolic_cosine(long double x)
{
    long double a = fabsl(x);
    if (!(a < HYPERBOLIC_HIGHEST)) return rt_checked_hyperbolic_cosine(x);
    long double e = exp_in_range(a);
    return 0.5L * (e + 1.0L / e);
}

long double rt_hyperbolic_tangent(long double x)
{
    long double a = fabsl(x);
    if (isnan(x)) return rt_checked_hyperbolic_tangent(x);
    if (a < TINY) return x;
    /* Beyond 23, 1 - tanh is below half an extended unit of 1. */
    long double t = 1.0L;
    if (a < 23) {
        long double e = expm1_nonnegative(2 * a);
        t = e / (e + 2.0L);
    }
    return x < 0 ? -t : t;
}

/* x**y for x > 0: 2^(y log2 x), the exponent split into its whole part
   and a fraction. Other bases, and results beyond the normal range, are
   the checked form's. */
long double rt_power_positive(long double x, long double y, int *done)
{
    *done = 0;
    if (!(x > 0 && isfinite(x) && isfinite(y))) return 0;
    long double t = x87_ylog2(x, y);
    if (!(fabsl(t) < 16381)) return 0;
    *done = 1;
    if (fabsl(t) < 0x1p-70L) return 1.0L;
    long double n = x87_round(t);
    return x87_scale(x87_exp2m1(t - n) + 1.0L, n);
}
