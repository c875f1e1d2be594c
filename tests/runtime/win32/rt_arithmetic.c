/* The arithmetic entries called as compiled code calls them: the complex
   product and quotient on the x87 stack, the short-call intrinsics and
   power routines with their operands in registers, the routines called as
   Fortran functions, and the flag fix-up of REAL*8 comparisons. Each line
   of output is one case; the expected output is the table of results. */
#include <stdio.h>
#include <string.h>

#include "entry_call.h"

/* A # cannot stand in a C identifier, so the link name is given as a quoted assembler name. */
extern void f77init(void *arguments) __asm__("\"_F77INIT#\"");

/* The values differ from one another, so that two exchanged registers show up as well as an
   overwritten one. */
static const uint32_t sentinels[REGISTER_COUNT] = {0x11111111, 0x22222222, 0x33333333,
                                                   0x44444444, 0x55555555, 0x66666666};

/* Registers other than the result register must come back unchanged, and
   the x87 stack must hold exactly the results. */
static const char *discipline(const struct entry_call *call, int result_register, int x87_results)
{
    /* The comparison is with the values loaded for this call, not with the sentinels, because the
       power routines replace some of them. A result_register of -1 matches no register, so that
       all six must survive. */
    for (int r = 0; r < REGISTER_COUNT; r++)
        if (r != result_register && call->out[r] != call->in[r])
            return " REGISTER CHANGED";
    /* Only the first breach found is reported, in the order registers, stack, x87 depth. */
    if (call->popped != 0)
        return " STACK CHANGED";
    return call->x87_depth != x87_results ? " WRONG X87 DEPTH" : "";
}

/* Prepares the call but does not make it: the caller may still set registers or stack words, and
   then uses call_entry. The x87 operands are kept by pointer, so they must live until that call is
   over. */
static void run(struct entry_call *call, const void *entry, const long double *x87, int x87_count)
{
    /* Clearing the whole record also sets the stack words to none, which is right for entries that
       take their operands in registers. */
    memset(call, 0, sizeof *call);
    call->entry = entry;
    memcpy(call->in, sentinels, sizeof sentinels);
    call->x87 = x87;
    call->x87_count = x87_count;
}

/* CMPY## and CDIV##: left operand deepest (imaginary, then real), then the
   right one, so that ST0 is the right real part. */
static void complex_operation(const char *name, const void *entry, long double a, long double b, long double c,
                              long double d)
{
    /* The array is loaded from its start, so the last element ends in ST0: c in ST0, d in ST1, a
       in ST2 and b in ST3. */
    const long double operands[4] = {b, a, d, c};
    struct entry_call call;
    run(&call, entry, operands, 4);
    call_entry(&call);
    /* The real part of the result comes back in ST0 and the imaginary part in ST1, so two values
       must remain of the four loaded. */
    printf("%s (%Lg,%Lg) (%Lg,%Lg) = (%.15Lg,%.15Lg)%s\n", name, a, b, c, d, call.x87_out[0], call.x87_out[1],
           discipline(&call, -1, 2));
}

LIBRARY_ENTRY(cmpy, "CMPY##");
LIBRARY_ENTRY(cdiv, "CDIV##");

static void complex_operations(void)
{
    /* (1,2)*(3,4) is (3-8, 4+6) = (-5,10), and the square of (0,1) is (-1,0). */
    complex_operation("CMPY", cmpy, 1, 2, 3, 4);
    complex_operation("CMPY", cmpy, 0, 1, 0, 1);
    /* (1,2)/(3,4) is (11,2)/25 = (0.44,0.08), and the reverse quotient is (11,-2)/5 = (2.2,-0.4). */
    complex_operation("CDIV", cdiv, 1, 2, 3, 4);
    complex_operation("CDIV", cdiv, 3, 4, 1, 2);
    /* The squares of the divisor's parts are near 1E-600, far below the DOUBLE PRECISION range
       though within that of the x87 format; the quotient is 1E300. */
    complex_operation("CDIV", cdiv, 1, 1, 1e-300L, 1e-300L);
}

/* Short-call intrinsics: one operand in ST0, or two with the first in
   ST1 (a complex one as ST0 real part, ST1 imaginary part). */
static const struct {
    const char *name;
    /* Number of operands to load. With 1 the second value stays out and the first is in ST0; with
       2 the second lies in ST0. DTN2#X thus gets 1 in ST1 and -1 in ST0, and CABS#X gets the real
       part 3 in ST0 and the imaginary part 4 in ST1, for a modulus of 5. */
    int count;
    long double first, second;
} short_calls[] = {
    {"ALOG#X", 1, 2.718281828459045235L, 0}, {"AL10#X", 1, 1000, 0}, {"ALG2#X", 1, 8, 0},
    {"EXP#X", 1, 1, 0},  {"SQRT#X", 1, 2, 0},       {"SIN#X", 1, 100, 0},
    {"COS#X", 1, 0, 0},  {"TAN#X", 1, 0.5L, 0},     {"ASIN#X", 1, 1, 0},
    {"ACOS#X", 1, -1, 0}, {"ATAN#X", 1, 1, 0},      {"SINH#X", 1, 1e-5L, 0},
    {"COSH#X", 1, 1, 0}, {"TANH#X", 1, 20000, 0},   {"DTN2#X", 2, 1, -1},
    {"CABS#X", 2, 4, 3},
};

/* Declared as character arrays, the entries yield their addresses without a C function type; they
   follow a register convention that no prototype could describe. */
LIBRARY_ENTRY(alog_x, "ALOG#X");
LIBRARY_ENTRY(al10_x, "AL10#X");
LIBRARY_ENTRY(alg2_x, "ALG2#X");
LIBRARY_ENTRY(exp_x, "EXP#X");
LIBRARY_ENTRY(sqrt_x, "SQRT#X");
LIBRARY_ENTRY(sin_x, "SIN#X");
LIBRARY_ENTRY(cos_x, "COS#X");
LIBRARY_ENTRY(tan_x, "TAN#X");
LIBRARY_ENTRY(asin_x, "ASIN#X");
LIBRARY_ENTRY(acos_x, "ACOS#X");
LIBRARY_ENTRY(atan_x, "ATAN#X");
LIBRARY_ENTRY(sinh_x, "SINH#X");
LIBRARY_ENTRY(cosh_x, "COSH#X");
LIBRARY_ENTRY(tanh_x, "TANH#X");
LIBRARY_ENTRY(dtn2_x, "DTN2#X");
LIBRARY_ENTRY(cabs_x, "CABS#X");

static void intrinsic_short_calls(void)
{
    /* The order must be that of short_calls, because the loop pairs the two by index and takes its
       length from this array. A new intrinsic needs its row and its entry at the same position. */
    const void *entries[] = {alog_x, al10_x, alg2_x, exp_x,  sqrt_x, sin_x,  cos_x,  tan_x,
                             asin_x, acos_x, atan_x, sinh_x, cosh_x, tanh_x, dtn2_x, cabs_x};
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; i++) {
        const long double operands[2] = {short_calls[i].first, short_calls[i].second};
        struct entry_call call;
        run(&call, entries[i], operands, short_calls[i].count);
        call_entry(&call);
        printf("%s%s = %.15Lg%s\n", short_calls[i].name, short_calls[i].count == 2 ? " (ST1, ST0)" : "",
               call.x87_out[0], discipline(&call, -1, 1));
    }
}

/* Power routines: integer operands in EAX then ECX (narrow ones with
   garbage above them, which the routine must ignore), floating ones on the
   x87 stack (the base deepest). */
static void integer_power(const char *name, const void *entry, uint32_t base, uint32_t exponent)
{
    struct entry_call call;
    run(&call, entry, NULL, 0);
    /* Set after run, which fills the registers with sentinels. ECX then holds the exponent in the
       record too, so discipline checks that the routine preserves it. */
    call.in[EAX] = base;
    call.in[ECX] = exponent;
    call_entry(&call);
    /* The whole of EAX is printed, so the upper bits returned with a narrow result are part of the
       expected output. */
    printf("%s EAX=%08X ECX=%08X = %d%s\n", name, base, exponent, (int)call.out[EAX], discipline(&call, EAX, 0));
}

static void floating_power(const char *name, const void *entry, const long double *x87, int count,
                           uint32_t eax)
{
    struct entry_call call;
    run(&call, entry, x87, count);
    /* EAX carries the integer operand, or 0 where both operands are on the x87 stack. The result
       is in ST0, so EAX has to come back unchanged. */
    call.in[EAX] = eax;
    call_entry(&call);
    printf("%s EAX=%08X = %.15Lg%s\n", name, eax, call.x87_out[0], discipline(&call, -1, 1));
}

LIBRARY_ENTRY(xxjj, "XXJJ##");
LIBRARY_ENTRY(xxhh, "XXHH##");
LIBRARY_ENTRY(xxij, "XXIJ##");
LIBRARY_ENTRY(xxrj, "XXRJ##");
LIBRARY_ENTRY(xxdh, "XXDH##");
LIBRARY_ENTRY(xxjr, "XXJR##");
LIBRARY_ENTRY(xxrr, "XXRR##");
LIBRARY_ENTRY(xxdd, "XXDD##");

static void powers(void)
{
    integer_power("XXJJ", xxjj, 3, 4);
    /* Integer powers with a negative exponent are the truncated reciprocal: 2**(-1) is 0, while
       the bases -1 and 1 keep a magnitude of 1, so (-1)**(-3) is -1 and 1**(-5) is 1. */
    integer_power("XXJJ", xxjj, 2, (uint32_t)-1);
    integer_power("XXJJ", xxjj, (uint32_t)-1, (uint32_t)-3);
    integer_power("XXJJ", xxjj, 1, (uint32_t)-5);
    /* 2**31 is one more than the largest INTEGER*4 value, 2147483647. */
    integer_power("XXJJ", xxjj, 2, 31);
    integer_power("XXJJ", xxjj, 7, 0);
    /* The low bytes FE and 03 are -2 and 3, so the power is -8 if the bits above are ignored. */
    integer_power("XXHH", xxhh, 0x123456FE, 0xABCDEF03);
    /* The low word FFFD is -3, whose cube is -27. */
    integer_power("XXIJ", xxij, 0x1234FFFD, 3);
    const long double two = 2, one_and_half = 1.5, half = 0.5;
    /* 2**(-2) is 0.25. */
    floating_power("XXRJ", xxrj, &two, 1, (uint32_t)-2);
    /* Only the low byte 03 is the exponent: 1.5**3 is 3.375. */
    floating_power("XXDH", xxdh, &one_and_half, 1, 0x55555503);
    floating_power("XXJR", xxjr, &half, 1, 2);
    const long double two_ten[2] = {2, 10}, minus_eight_three[2] = {-8, 3};
    floating_power("XXRR", xxrr, two_ten, 2, 0);
    /* A negative base with a floating exponent that is a whole number. */
    floating_power("XXDD", xxdd, minus_eight_three, 2, 0);
}

/* Powers with a complex operand are ordinary Fortran functions: operand
   addresses on the stack, the result on the x87 stack. */
static void complex_power(const char *name, const void *entry, const void *base, const void *exponent)
{
    /* Addresses fit in 32-bit words on this target. The first word ends at [ESP], which makes the
       base the first argument. */
    const uint32_t words[2] = {(uint32_t)base, (uint32_t)exponent};
    struct entry_call call;
    run(&call, entry, NULL, 0);
    call.stack = words;
    call.stack_count = 2;
    call_entry(&call);
    /* The caller removes the arguments, so popped must be 0. Register contents are not checked
       here, unlike for the register entries. */
    printf("%s = (%.15Lg,%.15Lg)%s\n", name, call.x87_out[0], call.x87_out[1],
           call.x87_depth == 2 && call.popped == 0 ? "" : " BAD RETURN");
}

LIBRARY_ENTRY(xxcj, "XXCJ#");
LIBRARY_ENTRY(xxjc, "XXJC#");
LIBRARY_ENTRY(xxzz, "XXZZ#");
LIBRARY_ENTRY(xxcc, "XXCC#");
LIBRARY_ENTRY(xxcr, "XXCR#");

static void complex_powers(void)
{
    const float one_one[2] = {1, 1}, zero[2] = {0, 0}, one[2] = {1, 0}, four[2] = {4, 0};
    const double i_double[2] = {0, 1};
    const int two = 2, minus_two = -2;
    const float half = 0.5f;
    /* (1,1)**2 is (0,2), and its reciprocal in the next case is (0,-0.5). */
    complex_power("XXCJ (1,1)**2", xxcj, one_one, &two);
    complex_power("XXCJ (1,1)**-2", xxcj, one_one, &minus_two);
    /* The compound literal lives until the end of the block, so its address holds good during the
       call. */
    complex_power("XXJC 2**(0,1)", xxjc, &two, (const float[2]){0, 1});
    /* The operands are pairs of doubles here, unlike the float pairs around it. The value is
       exp(-pi/2), about 0.2079, with no imaginary part. */
    complex_power("XXZZ (0,1)**(0,1)", xxzz, i_double, i_double);
    /* A zero base has no logarithm, so the usual way through LOG and EXP cannot serve here; the
       power is zero. */
    complex_power("XXCC (0,0)**(1,0)", xxcc, zero, one);
    complex_power("XXCR (4,0)**0.5", xxcr, four, &half);
}

/* Routines called by name or passed as arguments: Fortran functions. */
extern long double atan2_ref(const float *, const float *) __asm__("\"_ATAN2#\"");
/* A C function returning long double leaves its value in ST0, so real Fortran functions can be
   called through plain prototypes, with pointers for the arguments passed by reference. */
extern long double datn2_ref(const double *, const double *) __asm__("\"_DATN2#\"");
extern long double dim_ref(const float *, const float *) __asm__("\"_DIM#\"");
extern long double dsign_ref(const double *, const double *) __asm__("\"_DSIGN#\"");
extern long double anint_ref(const float *) __asm__("\"_ANINT#\"");
extern long double dint_ref(const double *) __asm__("\"_DINT#\"");
extern long double amod_ref(const float *, const float *) __asm__("\"_AMOD#\"");
extern long double dprod_ref(const float *, const float *) __asm__("\"_DPROD#\"");
extern long double cabs_ref(const float *) __asm__("\"_CABS#\"");
extern long double aimag_ref(const float *) __asm__("\"_AIMAG#\"");
extern long double alog1_ref(const float *) __asm__("\"_ALOG1#\"");
extern int jdim_ref(const int *, const int *) __asm__("\"_JDIM#\"");
extern int jsign_ref(const int *, const int *) __asm__("\"_JSIGN#\"");
extern signed char habs_ref(const signed char *) __asm__("\"_HABS#\"");
extern int jmod_ref(const int *, const int *) __asm__("\"_JMOD#\"");
extern int jnint_ref(const float *) __asm__("\"_JNINT#\"");
extern short idnin_ref(const double *) __asm__("\"_IDNIN#\"");
/* The lengths of the character arguments follow after the addresses, by value and in the same
   order. */
extern int jndex_ref(const char *, const char *, int, int) __asm__("\"_JNDEX#\"");
extern int jlen_ref(const char *, int) __asm__("\"_JLEN#\"");
extern int jbits_ref(const int *, const short *, const short *) __asm__("\"_JBITS#\"");
extern signed char hbits_ref(const signed char *, const short *, const short *) __asm__("\"_HBITS#\"");
extern int jrt_ref(const int *, const short *) __asm__("\"_JRT#\"");
extern int jlt_ref(const int *, const short *) __asm__("\"_JLT#\"");
extern int jshft_ref(const int *, const short *, const short *) __asm__("\"_JSHFT#\"");
extern short ishft_ref(const short *, const short *, const short *) __asm__("\"_ISHFT#\"");
/* These leave two values on the x87 stack, more than a long double prototype can receive, so they
   are reached through call_entry. */
LIBRARY_ENTRY(csqrt_ref, "CSQRT#");
LIBRARY_ENTRY(clog_ref, "CLOG#");
LIBRARY_ENTRY(conjg_ref, "CONJG#");
LIBRARY_ENTRY(cdsqr_ref, "CDSQR#");

static void real_functions(void)
{
    float one = 1, minus_one = -1, five = 5, three = 3, seven = 7, minus_three = -3, tenth = 0.1f;
    float two_and_half = 2.5f, minus_two_and_half = -2.5f, hundred = 100;
    double one_d = 1, minus_one_d = -1, minus_three_d = -3, zero_d = 0, minus_2_7 = -2.7;
    const float three_four[2] = {3, 4}, one_two[2] = {1, 2};
    printf("ATAN2(1,-1) = %.15Lg\n", atan2_ref(&one, &minus_one));
    printf("DATN2(1,-1) = %.15Lg\n", datn2_ref(&one_d, &minus_one_d));
    printf("DIM(5,3) = %Lg, DIM(3,5) = %Lg\n", dim_ref(&five, &three), dim_ref(&three, &five));
    /* A zero second argument counts as positive: the results are 3 and -3. */
    printf("DSIGN(-3,0) = %Lg, DSIGN(-3,-1) = %Lg\n", dsign_ref(&minus_three_d, &zero_d),
           dsign_ref(&minus_three_d, &minus_one_d));
    /* Halves are rounded away from zero, giving 3 and -3, while DINT cuts -2.7 to -2. */
    printf("ANINT(2.5) = %Lg, ANINT(-2.5) = %Lg, DINT(-2.7) = %Lg\n", anint_ref(&two_and_half),
           anint_ref(&minus_two_and_half), dint_ref(&minus_2_7));
    /* The remainder takes the sign of the first argument: 1 and -3. */
    printf("AMOD(7,-3) = %Lg, AMOD(-3,7) = %Lg\n", amod_ref(&seven, &minus_three), amod_ref(&minus_three, &seven));
    /* The product of two 24-bit mantissas fits in DOUBLE PRECISION, so the digits show the REAL
       value of 0.1, slightly above 0.1, squared without further rounding. */
    printf("DPROD(0.1,0.1) = %.15Lg\n", dprod_ref(&tenth, &tenth));
    printf("CABS((3,4)) = %Lg, AIMAG((1,2)) = %Lg, ALOG10(100) = %Lg\n", cabs_ref(three_four),
           aimag_ref(one_two), alog1_ref(&hundred));
}

static void integer_functions(void)
{
    int five = 5, three = 3, minus_one = -1, minus_seven = -7, most_negative = INT32_MIN;
    int pattern = 0x12345678, top = (int)0x80000000, one = 1, nibbles = 0xF0;
    signed char minus_128 = -128, a5 = (signed char)0xA5;
    short s1 = 1, s4 = 4, s8 = 8, s25 = 25, s31 = 31, s32 = 32, s0 = 0, s_minus3 = -3, s_minus8 = -8,
          s_minus16 = -16;
    float two_and_half = 2.5f, minus_two_and_half = -2.5f;
    double minus_point_four = -0.4;
    printf("JDIM(5,3) = %d, JDIM(3,5) = %d, JSIGN(5,-1) = %d\n", jdim_ref(&five, &three), jdim_ref(&three, &five),
           jsign_ref(&five, &minus_one));
    /* +128 does not fit in the signed char that HABS# returns. The last remainder is 0, but the
       x86 divide instruction would trap on it, because its quotient 2147483648 does not fit in 32
       bits. */
    printf("HABS(-128) = %d, JMOD(-7,3) = %d, JMOD(-2147483648,-1) = %d\n", habs_ref(&minus_128),
           jmod_ref(&minus_seven, &three), jmod_ref(&most_negative, &minus_one));
    printf("JNINT(2.5) = %d, JNINT(-2.5) = %d, IDNIN(-0.4) = %d\n", jnint_ref(&two_and_half),
           jnint_ref(&minus_two_and_half), idnin_ref(&minus_point_four));
    /* Positions count from 1, so LL is found at 3; a pattern that is absent, or longer than the
       text, gives 0. */
    printf("JNDEX('HELLO','LL') = %d, JNDEX('HELLO','XY') = %d, JNDEX('AB','ABC') = %d, JLEN('ABC') = %d\n",
           jndex_ref("HELLO", "LL", 5, 2), jndex_ref("HELLO", "XY", 5, 2), jndex_ref("AB", "ABC", 2, 3),
           jlen_ref("ABC", 3));
    /* The mask keeps %X from printing a sign-extended byte, such as FFFFFFA5 for A5. */
    printf("JBITS(Z12345678,1,8) = %X, JBITS(Z12345678,25,32) = %X, HBITS(ZA5,1,4) = %X\n",
           jbits_ref(&pattern, &s1, &s8), jbits_ref(&pattern, &s25, &s32), hbits_ref(&a5, &s1, &s4) & 0xff);
    /* The counts 32 and 0 are the ends of the range. An x86 shift of a 32-bit register takes its
       count modulo 32, so a bare shift by 32 would leave the word as it was. */
    printf("JRT(Z12345678,8) = %X, JLT(Z12345678,8) = %X, JRT(Z12345678,32) = %X, JLT(Z12345678,0) = %X\n",
           jrt_ref(&pattern, &s8), jlt_ref(&pattern, &s8), jrt_ref(&pattern, &s32), jlt_ref(&pattern, &s0));
    printf("JSHFT(1,-3,0) = %X, JSHFT(Z80000000,31,0) = %X, JSHFT(ZF0,4,-8) = %X, ISHFT(1,-16,0) = %X\n",
           jshft_ref(&one, &s_minus3, &s0), jshft_ref(&top, &s31, &s0), jshft_ref(&nibbles, &s4, &s_minus8),
           ishft_ref(&s1, &s_minus16, &s0));
}

static void complex_function(const char *name, const void *entry, const void *argument)
{
    /* The single stack word is the argument's address; it is a local because the record only
       points to it. */
    const uint32_t word = (uint32_t)argument;
    struct entry_call call;
    run(&call, entry, NULL, 0);
    call.stack = &word;
    call.stack_count = 1;
    call_entry(&call);
    printf("%s = (%.15Lg,%.15Lg)%s\n", name, call.x87_out[0], call.x87_out[1],
           call.x87_depth == 2 && call.popped == 0 ? "" : " BAD RETURN");
}

static void complex_functions(void)
{
    const float minus_four[2] = {-4, 0}, minus_one[2] = {-1, 0}, one_two[2] = {1, 2};
    const double two_i[2] = {0, 2};
    /* The principal values are (0,2) for the root of -4 and (0,pi) for the logarithm of -1. */
    complex_function("CSQRT((-4,0))", csqrt_ref, minus_four);
    complex_function("CLOG((-1,0))", clog_ref, minus_one);
    complex_function("CONJG((1,2))", conjg_ref, one_two);
    /* The argument is a pair of doubles; the root of (0,2) is (1,1). */
    complex_function("CDSQRT((0,2))", cdsqr_ref, two_i);
}

/* DREAL_COMP#: the low words compare unsigned, the jumps after it are
   signed. */
static void low_word_comparisons(void)
{
    /* The last two pairs order differently as signed and unsigned numbers: FFFFFFFF is above 1
       unsigned but is -1 signed, and 80000000 is above 1 unsigned but negative when signed. */
    static const uint32_t pairs[][2] = {{1, 2}, {5, 5}, {0xFFFFFFFF, 1}, {1, 0x80000000}};
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; i++)
        printf("DREAL_COMP %08X %08X: %d\n", pairs[i][0], pairs[i][1], compare_low_words(pairs[i][0], pairs[i][1]));
}

int main(int argc, char **argv)
{
    /* Initialisation comes before the first library entry. The calls after it follow the order of
       the expected table, so moving one moves its lines. */
    f77init(&argc);
    complex_operations();
    intrinsic_short_calls();
    powers();
    complex_powers();
    real_functions();
    integer_functions();
    complex_functions();
    low_word_comparisons();
    return 0;
}
