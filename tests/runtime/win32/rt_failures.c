/* Ways in which a compiled program fails, one per scenario named on the
   command line. The program first writes a line to standard output without
   flushing it: a failure must still deliver that line, before its own text
   on standard error and a non-zero status. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check_blocks.h"
#include "entry_call.h"

/* Runs one scenario per process, since a failure is expected to end the program inside the library
   or at a faulting instruction. main initialises the library, leaves a line in the output buffer
   and passes the name to scenario, which picks the case by string comparison. The exit and
   underflow cases leave through the exit entry with status zero instead. A case that comes back,
   or an unknown name, reaches the "did not fail" line and status 2. */
extern void f77init(void *arguments) __asm__("\"_F77INIT#\"");
extern void exit_entry(const int *status) __asm__("\"_EXIT#\"");
extern void fail1(int code) __asm__("\"_FAIL1#\"");
extern void arr1(const void *array, const int *count, const uint32_t *shadow, const int *element_length,
                 const int *entry_point) __asm__("\"_ARR1#\"");
extern int dockj(const int *, const int *, const int *) __asm__("\"_DOCKJ#\"");
extern short docki(const short *, const short *, const short *) __asm__("\"_DOCKI#\"");
extern int window_printf(const char *types, int count, ...) __asm__("\"_WINDOW_PRINTF##\"");
LIBRARY_ENTRY(check_ccopy, "CHECK_CCOPY#");
LIBRARY_ENTRY(sqrt_x, "SQRT#X");
LIBRARY_ENTRY(alog_x, "ALOG#X");
LIBRARY_ENTRY(exp_x, "EXP#X");
LIBRARY_ENTRY(xxjj, "XXJJ##");
LIBRARY_ENTRY(cdiv, "CDIV##");

/* Calls an entry that takes its operands in EAX, ECX or on the x87 stack. Everything else in the
   block is zero, and the results are dropped because the call is not expected to return. */
static void call_with(const void *entry, uint32_t eax, uint32_t ecx, const long double *x87, int x87_count)
{
    struct entry_call call;
    memset(&call, 0, sizeof call);
    call.entry = entry;
    call.in[EAX] = eax;
    call.in[ECX] = ecx;
    call.x87 = x87;
    call.x87_count = x87_count;
    call_entry(&call);
}

/* Recursion without end, 4 KB a call, until the stack is gone. */
static int recurse(volatile int depth)
{
    /* Volatile, so the compiler must keep the array and its store in every frame. */
    volatile char frame[4096];
    frame[0] = (char)depth;
    /* Reading frame[0] after the inner call keeps this from becoming a tail call that reuses one
       frame. With a 1 MB stack, about 250 calls suffice, long before depth could overflow. */
    return depth >= 0 ? recurse(depth + 1) + frame[0] : 0;
}

static void scenario(const char *name, const char *argument)
{
    static const int zero = 0, one = 1, ten = 10, nine = 9, four = 4;
    static const short s_one = 1, s_limit = 32767;
    static float actual[10];
    if (strcmp(name, "exit") == 0) {
        exit_entry(&zero);
    } else if (strcmp(name, "fail1") == 0) {
        /* Without a second argument main passes an empty string, for which atoi gives code 0. */
        int code = atoi(argument);
        fail1(code);
    } else if (strcmp(name, "undefined-complex") == 0) {
        unsigned char value[8];
        /* Fills both 4-byte parts with the undefined pattern. */
        memset(value, 0x80, sizeof value);
        long double result[2];
        undefined_check_complex8(value, result);
    } else if (strcmp(name, "undefined-character") == 0) {
        long double result[2];
        undefined_check_character("\200\200\200", result);
    } else if (strcmp(name, "check-count") == 0) {
        call_subroutine_one_argument(&one);
    } else if (strcmp(name, "check-type") == 0) {
        float x = 0;
        call_subroutine_wrong_type(&s_one, &x);
    } else if (strcmp(name, "check-subroutine-as-function") == 0) {
        float x = 0;
        call_subroutine_as_function(&one, &x);
    } else if (strcmp(name, "check-function-as-integer") == 0) {
        float x = 0;
        call_function_as_integer(&x);
    } else if (strcmp(name, "arr1") == 0) {
        float x = 0;
        const uint32_t end = (uint32_t)(actual + 10);
        /* The checked call must come first, because after an unchecked one ARR1# does not know the
           actual size. Nine elements from element 3 then need 2 + 9 = 11 of the 10. */
        call_subroutine_checked(&one, &x);
        arr1(actual + 2, &nine, &end, &four, &one);
    } else if (strcmp(name, "dock-step") == 0) {
        /* A step of zero would never bring the loop from 1 to 10. */
        dockj(&one, &ten, &zero);
    } else if (strcmp(name, "dock-range") == 0) {
        /* Stepping past 32767 does not fit in a 16-bit integer; a limit of 32766 would still pass. */
        docki(&s_one, &s_limit, &s_one);
    } else if (strcmp(name, "ccopy-overlap") == 0) {
        char text[] = "ABCDEF";
        struct entry_call call;
        memset(&call, 0, sizeof call);
        call.entry = check_ccopy;
        /* The source covers bytes 0 to 3 of text and the destination bytes 1 to 4, so three bytes
           are shared. */
        call.in[EDI] = (uint32_t)(text + 1);
        call.in[ECX] = 4;
        call.in[ESI] = (uint32_t)text;
        call.in[EDX] = 4;
        call_entry(&call);
    } else if (strcmp(name, "divide") == 0) {
        /* Volatile operands keep the division at run time. With the exception masked it would
           print an infinity and go on. */
        volatile double a = 1, b = 0;
        printf("%g\n", a / b);
    } else if (strcmp(name, "underflow") == 0) {
        volatile double a = 1e-300;
        /* The product, 1e-600, is far below the range of a double but not of an x87 register, so
           the store to a volatile double is what forces the underflow. Execution must continue to
           the printf. */
        volatile double product = a * a;
        printf("underflow gives %g\n", product);
        exit_entry(&zero);
    } else if (strcmp(name, "sqrt") == 0) {
        const long double minus_one = -1;
        call_with(sqrt_x, 0, 0, &minus_one, 1);
    } else if (strcmp(name, "log") == 0) {
        const long double zero_argument = 0;
        call_with(alog_x, 0, 0, &zero_argument, 1);
    } else if (strcmp(name, "exp") == 0) {
        /* e to the 20000 is about 10 to the 8686, beyond even extended precision, which ends near
           10 to the 4932. */
        const long double large = 20000;
        call_with(exp_x, 0, 0, &large, 1);
    } else if (strcmp(name, "conversion") == 0) {
        /* 1e10 exceeds the largest 32-bit integer, 2147483647. */
        volatile double big = 1e10;
        volatile int converted = (int)big;
        printf("%d\n", converted);
    } else if (strcmp(name, "probe-undefined") == 0) {
        /* DS: TEST [EAX],EAX on an argument address that holds the fill */
        __asm__ volatile("movl $0x80808080, %%eax\n\t.byte 0x3e, 0x85, 0x00" : : : "eax");
    } else if (strcmp(name, "probe-constant") == 0) {
        /* DS: TEST byte [EAX],0 on an address that cannot be used */
        __asm__ volatile("movl $0x10, %%eax\n\t.byte 0x3e, 0xf6, 0x00, 0x00" : : : "eax");
    } else if (strcmp(name, "assigned-goto") == 0) {
        __asm__ volatile(".byte 0xcd, 0x85"); /* INT 85h */
    } else if (strcmp(name, "access") == 0) {
        /* The pointer itself is volatile, so the compiler cannot reason about the address; Windows
           keeps the lowest 64 KB unmapped. */
        volatile int *volatile unusable = (int *)16;
        *unusable = 1;
    } else if (strcmp(name, "integer-divide") == 0) {
        volatile int a = 1, b = 0;
        printf("%d\n", a / b);
    } else if (strcmp(name, "stack") == 0) {
        printf("%d\n", recurse(0));
    } else if (strcmp(name, "power") == 0) {
        /* Zero to the power -1 amounts to 1/0. */
        call_with(xxjj, 0, (uint32_t)-1, NULL, 0);
    } else if (strcmp(name, "complex-divide") == 0) {
        /* Divides (2,1) by (0,0); both parts of the divisor must be zero for the quotient to be
           undefined. */
        const long double operands[4] = {2, 1, 0, 0};
        call_with(cdiv, 0, 0, operands, 4);
    } else if (strcmp(name, "window-printf") == 0) {
        static const char format[] = "%d";
        /* The type string declares a CHARACTER argument where the format asks for an integer. The
           last two values are the lengths of the format and of "AB". */
        window_printf("*C*C", 2, format, "AB", 2, 2);
    }
    printf("scenario %s did not fail\n", name);
}

int main(int argc, char **argv)
{
    /* Comes before any output or scenario, so the library is set up when the failure happens. */
    f77init(&argc);
    printf("output before the failure\n");
    if (argc > 1)
        scenario(argv[1], argc > 2 ? argv[2] : "");
    return 2;
}
