/* What the files of the library's core share. */
#ifndef BRENLIBC_CORE_H
#define BRENLIBC_CORE_H

#include <stddef.h>
#include <stdint.h>

/* The x87 control words of a run: entry 0 is the normal word (round to
   nearest), 1 truncates, 2 rounds down, 3 rounds up; entries 4-7 round like
   0-3 with every exception masked. Computed once from the environment. */
enum { RT_CONTROL_WORD_COUNT = 8 };
const unsigned short *rt_control_words(void);

/* Masks every x87 exception and clears the pending ones, so that the
   library's own reporting can never trap. */
void rt_quiet_x87(void);

/* A monitor (debugger) is attached to the program. */
int rt_monitor_attached(void);
/* The monitor shows failure texts itself (it said so through KORVOKRUN),
   so the library does not write them to the error stream as well. */
int rt_monitor_reports_failures(void);

/* The record whose second word the monitor follows to the text of the
   failure being reported; its address goes out in the start-up message. */
struct rt_failure_record {
    unsigned int code;
    const char *text;
};
extern struct rt_failure_record rt_failure_record;

/* A failure with a formatted text (printf rules, at most 255 characters). */
__attribute__((noreturn)) void rt_failure(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

/* FAIL1#: the failure of an in-line check, by its code (2 integer
   overflow, 11 subscript out of bounds, 112 undefined value, ...). */
__attribute__((noreturn)) void rt_fail1(int code);

/* The failure of a program whose stack is too small, with the hint that
   the user can act on. */
#define RT_STACK_OVERFLOW_TEXT "Stack overflow\n   - link the program with a larger stack (/stack n)"

/* __ADJUST_STACK's test of a large frame: fails the run when the new stack
   pointer lies below the thread's stack, or too near its end to report. */
void rt_stack_room(uintptr_t new_sp);

/* The end of every run: output flushed, the units closed (once), the
   monitor told, the process ended with the status. */
void rt_finish_output(void);
__attribute__((noreturn)) void rt_end_run(unsigned int status);

/* Writes a text to standard output or standard error through the process's
   own handles, which stay usable whatever state the C streams are in. */
void rt_write_standard(int error_stream, const char *text, size_t length);

/* The elementary functions in extended precision (elementary.c), and the
   checked forms that take what the fast ones leave: non-finite arguments,
   arguments out of the domain and results out of range. */
#define RT_ELEMENTARY_FUNCTION(name)                                                          \
    long double rt_##name(long double x);                                                      \
    long double rt_checked_##name(long double x);
RT_ELEMENTARY_FUNCTION(exponential)
RT_ELEMENTARY_FUNCTION(log)
RT_ELEMENTARY_FUNCTION(log10)
RT_ELEMENTARY_FUNCTION(log2)
RT_ELEMENTARY_FUNCTION(sine)
RT_ELEMENTARY_FUNCTION(cosine)
RT_ELEMENTARY_FUNCTION(tangent)
RT_ELEMENTARY_FUNCTION(arcsine)
RT_ELEMENTARY_FUNCTION(arccosine)
RT_ELEMENTARY_FUNCTION(arctangent)
RT_ELEMENTARY_FUNCTION(hyperbolic_sine)
RT_ELEMENTARY_FUNCTION(hyperbolic_cosine)
RT_ELEMENTARY_FUNCTION(hyperbolic_tangent)
#undef RT_ELEMENTARY_FUNCTION
long double rt_arctangent2(long double y, long double x);
long double rt_checked_arctangent2(long double y, long double x);
/* x**y for a positive x whose result is a normal number; *done is 0 when
   the caller must compute it another way. */
long double rt_power_positive(long double x, long double y, int *done);

/* Reports exceptions that nothing else handles (run without a monitor). */
void rt_install_exception_report(void);

#endif
