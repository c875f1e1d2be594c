/* Calling a register-interface entry of the run-time library the way
   compiled code does, and recording what it leaves behind. */
#ifndef ENTRY_CALL_H
#define ENTRY_CALL_H

#include <stddef.h>
#include <stdint.h>

enum { EAX, EBX, ECX, EDX, ESI, EDI, REGISTER_COUNT };

struct entry_call {
    const void *entry;
    uint32_t in[REGISTER_COUNT];   /* loaded before the call */
    const uint32_t *stack;         /* words pushed before the call: stack[0] ends at [ESP] */
    int stack_count;
    const long double *x87;        /* loaded before the call, the first one deepest */
    int x87_count;
    uint32_t out[REGISTER_COUNT];  /* after the call */
    uint32_t flags;
    int32_t popped;                /* bytes of the pushed words that the entry removed */
    int x87_depth;                 /* values left on the x87 stack */
    long double x87_out[8];        /* x87_out[0] was ST0 */
};

_Static_assert(offsetof(struct entry_call, stack) == 28, "layout shared with entry_call.S");
_Static_assert(offsetof(struct entry_call, out) == 44, "layout shared with entry_call.S");
_Static_assert(offsetof(struct entry_call, x87_out) == 80, "layout shared with entry_call.S");

void call_entry(struct entry_call *call);

/* Entries by their link names. */
#define LIBRARY_ENTRY(variable, name) extern const char variable[] __asm__("\"_" name "\"")

enum { CARRY_FLAG = 0x1, ZERO_FLAG = 0x40, SIGN_FLAG = 0x80, OVERFLOW_FLAG = 0x800 };

/* Helpers for entries whose contract lives in the code around the call. */
int compare_low_words(uint32_t a, uint32_t b);
void undefined_check_complex8(const void *value, long double result[2]);
void undefined_check_complex16(const void *value, long double result[2]);
void undefined_check_character(const void *value, long double result[2]);

#endif
