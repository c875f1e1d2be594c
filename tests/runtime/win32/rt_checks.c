/* The run-time checks on their passing paths: argument checks that agree,
   the dummy-array sizes that ARR1#/ARR2# work out, DO-loop checks and
   undefined-value checks of defined values. (Their failures are the
   native tests' business.) Each line of output is one case. */
#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include "check_blocks.h"
#include "entry_call.h"

/* Calls each run-time check with operands that just satisfy it and prints what comes back, so a
   check that wrongly fails shows as missing output. The calls go straight to the library entries
   or through the callers in check_blocks.h. Order matters in the array cases: the library
   remembers whether the last call was checked, and ARR1# and ARR2# use the shadow word according
   to that. */
extern void f77init(void *arguments) __asm__("\"_F77INIT#\"");
extern void arr1(const void *array, const int *count, const uint32_t *shadow, const int *element_length,
                 const int *entry_point) __asm__("\"_ARR1#\"");
extern void arr2(const void *array, const int *other_elements, const uint32_t *shadow,
                 const int *element_length, const int *lower_bound, int *v, int *h, const int *entry_point)
    __asm__("\"_ARR2#\"");
extern int dockj(const int *, const int *, const int *) __asm__("\"_DOCKJ#\"");
extern short docki(const short *, const short *, const short *) __asm__("\"_DOCKI#\"");
extern double dockd(const double *, const double *, const double *) __asm__("\"_DOCKD#\"");

static void argument_checks(void)
{
    int i = 1;
    float x = 2;
    printf("checked call: %d\n", call_subroutine_checked(&i, &x));
    printf("call with constants: %d\n", call_subroutine_with_constants(&i, &x));
    printf("unchecked call: %d\n", call_subroutine_unchecked(&i, &x));
    printf("checked function: %g\n", call_function_checked(&x));
}

/* A dummy array's size against the actual argument: the shadow word holds
   the address just past the actual array, as a checked caller passes it. */
static void array_sizes(void)
{
    static float actual[10];
    /* Both values serve as shadow words: end is the address 40 bytes past the start of actual, and
       constant replaces it in the case of a constant argument. */
    const uint32_t end = (uint32_t)(actual + 10), constant = 0x80000000;
    const int four = 4, one = 1, two = 2, eight = 8, hundred = 100;
    int i = 1, v, h;
    float x = 0;
    call_subroutine_checked(&i, &x);
    /* Skipping 2 elements and taking 8 ends exactly at end, 2 + 8 = 10, so this is the largest
       count that passes from here. */
    arr1(actual + 2, &eight, &end, &four, &one);
    printf("ARR1: 8 elements from element 3 of 10 fit\n");
    arr2(actual, &two, &end, &four, &one, &v, &h, &one);
    printf("ARR2: (2,*) over 10 elements: v=%d h=%d\n", v, h);
    /* Starting one element later leaves 9 elements: four whole columns of 2 and one element over. */
    arr2(actual + 1, &two, &end, &four, &one, &v, &h, &one);
    printf("ARR2: (2,*) over 9 elements: v=%d h=%d\n", v, h);
    arr2(actual, &two, &constant, &four, &one, &v, &h, &one);
    printf("ARR2: a constant passed: v=%d h=%d\n", v, h);
    /* Changes the state left by the checked call above, so the same end address no longer limits
       the 100 elements asked for next. */
    call_subroutine_unchecked(&i, &x);
    arr1(actual, &hundred, &end, &four, &one);
    printf("ARR1: after an unchecked call nothing is known of the actual size\n");
    arr2(actual, &two, &end, &four, &one, &v, &h, &one);
    printf("ARR2: after an unchecked call: v=%d h=%d\n", v, h);
}

static void do_loop_checks(void)
{
    int one = 1, ten = 10;
    short s_one = 1, s_limit = 32766, s_minus = -1, s_least = -32767;
    double d_start = 1.5, d_limit = 2, d_step = 0.25;
    printf("DOCKJ(1,10,1) = %d\n", dockj(&one, &ten, &one));
    /* Both limits leave room for one more step in a 16-bit integer: 32766 + 1 = 32767 and -32767 -
       1 = -32768. */
    printf("DOCKI(1,32766,1) = %d, DOCKI(1,-32767,-1) = %d\n", docki(&s_one, &s_limit, &s_one),
           docki(&s_one, &s_least, &s_minus));
    /* 1.5, 1.75 and 2 are exact in binary, so the loop meets its limit without rounding. */
    printf("DOCKD(1.5,2,0.25) = %g\n", dockd(&d_start, &d_limit, &d_step));
}

static void defined_values(void)
{
    const float complex8[2] = {1, 2};
    const double complex16[2] = {3, 4};
    long double result[2] = {0, 0};
    undefined_check_complex8(complex8, result);
    printf("UNDEF of (1,2): (%Lg,%Lg)\n", result[0], result[1]);
    undefined_check_complex16(complex16, result);
    printf("UNDEF of (3D0,4D0): (%Lg,%Lg)\n", result[0], result[1]);
    /* The later characters hold the undefined fill, yet the check passes because it goes by the
       first one. */
    undefined_check_character("A\200\200", result);
    printf("UNDEF of a string whose first character is defined: passed\n");
}

int main(int argc, char **argv)
{
    f77init(&argc);
    argument_checks();
    array_sizes();
    do_loop_checks();
    defined_values();
    return 0;
}
