/* The elementary functions of the library on many arguments: one line per
   call, "NAME argument [second] result" with the bits in hexadecimal (16
   digits for DOUBLE PRECISION, 8 for REAL), the result rounded as compiled
   code stores it. The native test computes the same functions in higher
   precision and measures the distance in units in the last place. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "entry_call.h"

#define FUNCTION_PAIR(real_variable, double_variable, real_name, double_name)          \
    extern long double real_variable(const float *) __asm__("\"_" real_name "\"");     \
    extern long double double_variable(const double *) __asm__("\"_" double_name "\"")

FUNCTION_PAIR(exp_f, dexp_f, "EXP#", "DEXP#");
FUNCTION_PAIR(alog_f, dlog_f, "ALOG#", "DLOG#");
FUNCTION_PAIR(alog10_f, dlog10_f, "ALOG1#", "DLOG1#");
FUNCTION_PAIR(sin_f, dsin_f, "SIN#", "DSIN#");
FUNCTION_PAIR(cos_f, dcos_f, "COS#", "DCOS#");
FUNCTION_PAIR(tan_f, dtan_f, "TAN#", "DTAN#");
FUNCTION_PAIR(asin_f, dasin_f, "ASIN#", "DASIN#");
FUNCTION_PAIR(acos_f, dacos_f, "ACOS#", "DACOS#");
FUNCTION_PAIR(atan_f, datan_f, "ATAN#", "DATAN#");
FUNCTION_PAIR(sinh_f, dsinh_f, "SINH#", "DSINH#");
FUNCTION_PAIR(cosh_f, dcosh_f, "COSH#", "DCOSH#");
FUNCTION_PAIR(tanh_f, dtanh_f, "TANH#", "DTANH#");
extern long double atan2_f(const float *, const float *) __asm__("\"_ATAN2#\"");
extern long double datan2_f(const double *, const double *) __asm__("\"_DATN2#\"");
LIBRARY_ENTRY(xxdd, "XXDD##");
LIBRARY_ENTRY(cdexp, "CDEXP#");
LIBRARY_ENTRY(cdlog, "CDLOG#");
LIBRARY_ENTRY(cdsin, "CDSIN#");
LIBRARY_ENTRY(cdcos, "CDCOS#");
LIBRARY_ENTRY(xxrr, "XXRR##");

static const struct {
    const char *name;
    long double (*real_form)(const float *);
    long double (*double_form)(const double *);
    double low, high;  /* the range of the spread arguments */
} functions[] = {
    {"EXP", exp_f, dexp_f, -700, 700},      {"LOG", alog_f, dlog_f, 1e-300, 1e300},
    {"LOG10", alog10_f, dlog10_f, 1e-300, 1e300}, {"SIN", sin_f, dsin_f, -1e5, 1e5},
    {"COS", cos_f, dcos_f, -1e5, 1e5},      {"TAN", tan_f, dtan_f, -1e5, 1e5},
    {"ASIN", asin_f, dasin_f, -1, 1},       {"ACOS", acos_f, dacos_f, -1, 1},
    {"ATAN", atan_f, datan_f, -1e6, 1e6},   {"SINH", sinh_f, dsinh_f, -700, 700},
    {"COSH", cosh_f, dcosh_f, -700, 700},   {"TANH", tanh_f, dtanh_f, -30, 30},
};

/* Arguments that test the hard places of every function: near zero, near
   one, near multiples of pi/2, near the ends of the ranges. */
static const double special[] = {
    0.5, 1, -1, 2, 1e-10, -1e-10, 1e-20, 1e-300, 0.1, 0.7853981633974483, 1.5707963267948966,
    3.141592653589793, 4.71238898038469, 6.283185307179586, 355, 710.0 / 3, 1e5, 22, 0.9999999999,
    1.0000000001, 0.999999, -0.999999, 0.3, 37.5, 88, -88, 700, -700, 1e15, 1e-5, 0.6931471805599453,
    2.302585092994046, 20, 9.42477796076938, 31415.926535897932, 0.49999999999999994, 1.0000000000000002,
};

static uint64_t random_state = 0x9e3779b97f4a7c15u;
static double uniform(void)
{
    random_state ^= random_state << 13;
    random_state ^= random_state >> 7;
    random_state ^= random_state << 17;
    return (double)(random_state >> 11) / 9007199254740992.0;
}

static uint64_t bits_of_double(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

static uint32_t bits_of_float(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

/* An argument inside [low, high]: spread evenly on a logarithmic scale
   when the range spans many orders of magnitude, else uniformly. */
static double spread(double low, double high)
{
    /* Stored, so that the value passed is the one printed: x87 registers
       would keep more bits. */
    volatile double value;
    if (low > 0) value = __builtin_exp(__builtin_log(low) + (__builtin_log(high) - __builtin_log(low)) * uniform());
    else value = low + (high - low) * uniform();
    return value;
}

static void one_call(const char *name, long double (*real_form)(const float *),
                     long double (*double_form)(const double *), double x, double low, double high)
{
    if (!(x >= low && x <= high)) return;
    double d = (double)double_form(&x);
    printf("D%s %016llx %016llx\n", name, (unsigned long long)bits_of_double(x),
           (unsigned long long)bits_of_double(d));
    float xf = (float)x;
    if (!(xf >= low && xf <= high) || (x != 0 && xf == 0)) return;
    float f = (float)real_form(&xf);
    printf("R%s %08x %08x\n", name, bits_of_float(xf), bits_of_float(f));
}

static double power_call(const void *entry, long double base, long double exponent)
{
    const long double operands[2] = {base, exponent};
    struct entry_call call;
    memset(&call, 0, sizeof call);
    call.entry = entry;
    call.x87 = operands;
    call.x87_count = 2;
    call_entry(&call);
    return (double)call.x87_out[0];
}

/* A COMPLEX*16 function: the argument's address on the stack, the result
   in ST0 (real part) and ST1. One line per part: "NAMEre" and "NAMEim". */
static void complex_call(const char *name, const void *entry, double a, double b)
{
    const double z[2] = {a, b};
    const uint32_t word = (uint32_t)z;
    struct entry_call call;
    memset(&call, 0, sizeof call);
    call.entry = entry;
    call.stack = &word;
    call.stack_count = 1;
    call_entry(&call);
    const double parts[2] = {(double)call.x87_out[0], (double)call.x87_out[1]};
    for (int part = 0; part < 2; part++)
        printf("%s%s %016llx %016llx %016llx\n", name, part ? "IM" : "RE", (unsigned long long)bits_of_double(a),
               (unsigned long long)bits_of_double(b), (unsigned long long)bits_of_double(parts[part]));
}

int main(void)
{
    /* Extended precision, as compiled programs run (Windows starts a
       process with 53-bit mantissas); every exception masked. */
    const unsigned short control_word = 0x37f;
    __asm__ volatile("fldcw %0" : : "m"(control_word));
    const int spread_count = 300;
    for (size_t f = 0; f < sizeof functions / sizeof functions[0]; f++) {
        double low = functions[f].low, high = functions[f].high;
        for (size_t i = 0; i < sizeof special / sizeof special[0]; i++) {
            one_call(functions[f].name, functions[f].real_form, functions[f].double_form, special[i], low, high);
            one_call(functions[f].name, functions[f].real_form, functions[f].double_form, -special[i], low, high);
        }
        for (int i = 0; i < spread_count; i++)
            one_call(functions[f].name, functions[f].real_form, functions[f].double_form, spread(low, high), low,
                     high);
    }
    for (int i = 0; i < spread_count; i++) {
        double y = spread(-10, 10), x = spread(-10, 10);
        if (i % 3 == 0) x = 1e-3 * x;
        double d = (double)datan2_f(&y, &x);
        printf("DATAN2 %016llx %016llx %016llx\n", (unsigned long long)bits_of_double(y),
               (unsigned long long)bits_of_double(x), (unsigned long long)bits_of_double(d));
        float yf = (float)y, xf = (float)x;
        float f = (float)atan2_f(&yf, &xf);
        printf("RATAN2 %08x %08x %08x\n", bits_of_float(yf), bits_of_float(xf), bits_of_float(f));
    }
    for (int i = 0; i < spread_count; i++) {
        double base = spread(1e-3, 1e3), exponent = spread(-100, 100);
        double d = power_call(xxdd, base, exponent);
        printf("DPOWER %016llx %016llx %016llx\n", (unsigned long long)bits_of_double(base),
               (unsigned long long)bits_of_double(exponent), (unsigned long long)bits_of_double(d));
        float bf = (float)base, ef = (float)(exponent / 8);
        float f = (float)power_call(xxrr, bf, ef);
        printf("RPOWER %08x %08x %08x\n", bits_of_float(bf), bits_of_float(ef), bits_of_float(f));
    }
    for (int i = 0; i < spread_count; i++) {
        double a = spread(-20, 20), b = spread(-20, 20);
        complex_call("DCEXP", cdexp, a, b);
        complex_call("DCSIN", cdsin, a, b);
        complex_call("DCCOS", cdcos, a, b);
        /* Away from the unit circle, where ln|z| is no difference of
           nearly equal values. */
        if (a * a + b * b > 2 || a * a + b * b < 0.5) complex_call("DCLOG", cdlog, a, b);
    }
    return 0;
}
