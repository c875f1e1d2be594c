/* The run-time checks that compiled code calls: the argument check at a
   routine's entry (CHECK#), the undefined-value check of complex and
   CHARACTER data (UNDEF#), the size checks of dummy arrays (ARR1#, ARR2#,
   ARR3#) and the DO-loop checks (DOCKH# ... DOCKD#). */
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include "brenlibc_internal.h"
#include "core.h"

static const int undefined_value = 112;
static const int zero_do_increment = 7;

/* Argument and result type codes of the check blocks (a constant
   argument adds 16 on the caller's side). */
static const char *const check_type_names[16] = {
    "no type",   "INTEGER*2", "INTEGER*4", "REAL",      "DOUBLE PRECISION", "COMPLEX",
    "COMPLEX*16", "LOGICAL*2", "LOGICAL*4", "CHARACTER", "INTEGER*1",        "LOGICAL*1",
    "code 12",   "code 13",   "a procedure", "an alternate return",
};

/* The routine's caller passed check words and its own check block: only
   then do the hidden shadow words of dummy arrays hold the actual
   argument's extent. */
static int caller_was_checked;

static int32_t read_int32(const unsigned char *bytes)
{
    int32_t value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

/* The routine's block behind CALL CHECK#: a jump over it (short or near),
   the count of hidden arguments (2 bytes), the routine's offset (4 bytes),
   the result type code and one code per declared argument. */
static int routine_codes(const unsigned char *block, const unsigned char **codes)
{
    int32_t skipped;
    if (block[0] == 0xeb) {
        skipped = (signed char)block[1];
        *codes = block + 2 + 6;
    } else if (block[0] == 0xe9) {
        skipped = read_int32(block + 1);
        *codes = block + 5 + 6;
    } else {
        return -1;
    }
    return skipped >= 7 && skipped <= 263 ? skipped - 6 : -1;
}

/* The caller's block behind its CALL: NOP, a near jump over the codes,
   the result type code and one code per actual argument. */
static int caller_codes(const unsigned char *block, const unsigned char **codes)
{
    if (block[0] != 0x90 || block[1] != 0xe9)
        return -1;
    int32_t skipped = read_int32(block + 2);
    *codes = block + 6;
    return skipped >= 1 && skipped <= 257 ? skipped : -1;
}

static int same_type(unsigned int passed, unsigned int expected)
{
    passed &= 15;
    return passed == expected || passed == 0 || expected == 0;
}

static const char *type_name(unsigned int code) { return check_type_names[code & 15]; }

void rt_check_arguments(const unsigned char *routine_block, const unsigned char *caller_return)
{
    const unsigned char *declared = NULL, *passed = NULL;
    int declared_count = routine_codes(routine_block, &declared);
    int passed_count = caller_codes(caller_return, &passed);
    caller_was_checked = passed_count >= 0;
    if (declared_count < 0 || passed_count < 0)
        return;
    if (passed_count != declared_count)
        rt_failure("Routine called with %d argument(s) but declared with %d", passed_count - 1,
                   declared_count - 1);
    unsigned int result_passed = passed[0] & 15, result_declared = declared[0];
    if (result_passed == 0 && result_declared != 0)
        rt_failure("Function of type %s called as a subroutine", type_name(result_declared));
    if (result_passed != 0 && result_declared == 0)
        rt_failure("Subroutine called as a function of type %s", type_name(result_passed));
    if (!same_type(result_passed, result_declared))
        rt_failure("Function of type %s called as one of type %s", type_name(result_declared),
                   type_name(result_passed));
    for (int i = 1; i < passed_count; i++)
        if (!same_type(passed[i], declared[i]))
            rt_failure("Argument %d is %s where the routine expects %s", i, type_name(passed[i]),
                       type_name(declared[i]));
}

static int all_bytes_are(const unsigned char *value, size_t size, unsigned char byte)
{
    for (size_t i = 0; i < size; i++)
        if (value[i] != byte)
            return 0;
    return 1;
}

/* The undefined fill is 80h in every byte. A complex value counts as
   undefined only when all of it holds the fill; a CHARACTER value (whose
   length is not passed) when its first character does. */
void rt_check_undefined(const unsigned char *value, int type_code)
{
    size_t size;
    switch (type_code) {
    case 5: size = 8; break;
    case 6: size = 16; break;
    case 9: size = 1; break;
    default: rt_failure("Undefined-value check of an unexpected type (code %d)", type_code);
    }
    if (all_bytes_are(value, size, 0x80))
        rt_fail1(undefined_value);
}

/* The end of the actual argument, from the dummy's shadow word: the caller
   passed the address just past its whole array, or a word with bit 31 set
   for a constant or an expression. A shadow that is not past the start
   (a scalar passed, or no check word at all) tells nothing. */
static int actual_extent(const char *array, uint32_t shadow, int element_length, int64_t *elements)
{
    if (!caller_was_checked || (shadow & 0x80000000u) || shadow <= (uintptr_t)array)
        return 0;
    *elements = (int64_t)(shadow - (uintptr_t)array) / (element_length > 0 ? element_length : 1);
    return 1;
}

/* ARR1#: a dummy array of fixed or adjustable size must fit in the actual
   argument from the element passed onward. */
void rt_arr1(const char *array, const int *count, const uint32_t *shadow, const int *element_length,
             const int *entry_point)
{
    int64_t available;
    if (actual_extent(array, *shadow, *element_length, &available) && *count > available)
        rt_failure("Dummy array has %d elements but the actual argument has only %lld", *count,
                   (long long)available);
}

/* ARR2# and ARR3#: an assumed-size dummy array takes its size from the
   actual argument. v receives the number of elements and h the upper bound
   of the last dimension (a last column that is only partly there counts);
   when the actual size is unknown both are as large as the address space
   allows, so that no bound check can fail wrongly. */
void rt_arr2(const char *array, const int *other_elements, const uint32_t *shadow,
             const int *element_length, const int *lower_bound, int *v, int *h, const int *entry_point)
{
    int64_t per_column = *other_elements > 0 ? *other_elements : 1;
    int64_t available;
    if (!actual_extent(array, *shadow, *element_length, &available))
        available = INT_MAX / (*element_length > 0 ? *element_length : 1);
    int64_t columns = (available + per_column - 1) / per_column;
    int64_t upper = (int64_t)*lower_bound + columns - 1;
    *v = (int)available;
    *h = upper > INT_MAX ? INT_MAX : (int)upper;
}

/* DO-loop checks (option docheck): the step must not be 0, and for an
   integer DO variable the value that it takes after the last trip,
   start + trips * step, must fit its type, or the loop would run wrong.
   The start value is returned (the compiler does not use it). */
static void check_integer_loop(int64_t start, int64_t limit, int64_t step, int64_t least, int64_t most,
                               const char *type)
{
    if (step == 0)
        rt_fail1(zero_do_increment);
    int64_t trips = (limit - start + step) / step;
    if (trips < 0)
        trips = 0;
    int64_t last = start + trips * step;
    if (last < least || last > most)
        rt_failure("DO loop from %lld to %lld step %lld will not run correctly with a DO variable of type %s",
                   (long long)start, (long long)limit, (long long)step, type);
}

signed char rt_dockh(const signed char *start, const signed char *limit, const signed char *step)
{
    check_integer_loop(*start, *limit, *step, SCHAR_MIN, SCHAR_MAX, "INTEGER*1");
    return *start;
}

short rt_docki(const short *start, const short *limit, const short *step)
{
    check_integer_loop(*start, *limit, *step, SHRT_MIN, SHRT_MAX, "INTEGER*2");
    return *start;
}

int rt_dockj(const int *start, const int *limit, const int *step)
{
    check_integer_loop(*start, *limit, *step, INT_MIN, INT_MAX, "INTEGER*4");
    return *start;
}

float rt_dockr(const float *start, const float *limit, const float *step)
{
    if (*step == 0)
        rt_fail1(zero_do_increment);
    return *start;
}

double rt_dockd(const double *start, const double *limit, const double *step)
{
    if (*step == 0)
        rt_fail1(zero_do_increment);
    return *start;
}

/* A frame that would end within this many bytes of the bottom of the
   thread's stack is refused: the failure report needs room of its own. */
static const uintptr_t stack_report_room = 64 * 1024;

void rt_stack_room(uintptr_t new_sp)
{
    /* The reservation's bottom, found once per stack: the thread's stack
       base (its top) tells whether the one known is the current one. */
    static uintptr_t known_base, bottom;
    uintptr_t base;
    __asm__("movl %%fs:4, %0" : "=r"(base));  /* the TIB's StackBase */
    if (base != known_base) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery((const void *)(base - 1), &region, sizeof region) == 0)
            return;
        known_base = base;
        bottom = (uintptr_t)region.AllocationBase;
    }
    if (new_sp < bottom + stack_report_room)
        rt_runtime_error(RT_STACK_OVERFLOW_TEXT);
}
