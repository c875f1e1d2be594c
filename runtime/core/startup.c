/* Start-up of a compiled program: the x87 control words, the environment
   that the monitor sets, the exception report, the input/output system and
   the announcement to an attached monitor. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "brenlibc_internal.h"
#include "core.h"

/* x87 control word fields: the exception masks in bits 0-5, bit 6 (always
   set, so that the words read back as they were loaded), the precision in
   bits 8-9 (3: 64-bit mantissa, which compiled code assumes), the rounding
   in bits 10-11. */
enum {
    X87_RESERVED_BIT = 0x40,
    X87_MASK_DENORMAL = 0x02,
    X87_MASK_UNDERFLOW = 0x10,
    X87_MASK_PRECISION = 0x20,
    X87_MASK_ALL = 0x3f,
    X87_EXTENDED_PRECISION = 0x300,
};

/* Rounding of entries 0-3 (and 4-7): nearest, toward zero, down, up. */
static const unsigned short rounding_field[4] = {0x000, 0xc00, 0x400, 0x800};

static unsigned short control_words[RT_CONTROL_WORD_COUNT];
static int control_words_ready;

const char *rt_unit_file_names[32];

/* The variable is set and equal to the value, letter case aside. */
static int environment_is(const char *name, const char *value)
{
    char text[16];
    DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    return length > 0 && length < sizeof text && _stricmp(text, value) == 0;
}

/* Invalid operations, zero divides and overflows stop the program;
   denormals, inexact results and underflows are let through, except that
   KORVOMSKUND=NO (the monitor's -underflow) makes underflows stop it too. */
const unsigned short *rt_control_words(void)
{
    if (!control_words_ready) {
        unsigned short masks = X87_MASK_DENORMAL | X87_MASK_UNDERFLOW | X87_MASK_PRECISION;
        if (environment_is("KORVOMSKUND", "NO"))
            masks &= ~X87_MASK_UNDERFLOW;
        for (int i = 0; i < 4; i++) {
            unsigned short fixed = X87_RESERVED_BIT | X87_EXTENDED_PRECISION | rounding_field[i];
            control_words[i] = fixed | masks;
            control_words[i + 4] = fixed | X87_MASK_ALL;
        }
        control_words_ready = 1;
    }
    return control_words;
}

static void load_control_word(unsigned short word)
{
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

void rt_quiet_x87(void)
{
    load_control_word(X87_RESERVED_BIT | X87_EXTENDED_PRECISION | X87_MASK_ALL);
}

int rt_monitor_attached(void) { return IsDebuggerPresent(); }

int rt_monitor_reports_failures(void)
{
    return rt_monitor_attached() && environment_is("KORVOKRUN", "YES");
}

/* Called by the program's start-up code before the main program runs: the
   table of control words that compiled code loads with FLDCW lives in the
   program itself and is filled here. */
void rt_program_start(unsigned short *table)
{
    memcpy(table, rt_control_words(), RT_CONTROL_WORD_COUNT * sizeof *table);
}

/* F77INIT#: the first call of a main program, with the address of its
   argument area (not needed here). Later calls do nothing. */
void rt_f77init(void *argument_area)
{
    static int started;
    if (started)
        return;
    started = 1;
    load_control_word(rt_control_words()[0]);
    rt_install_exception_report();
    rt_io_startup();
    if (rt_monitor_attached()) {
        char message[64];
        snprintf(message, sizeof message, "ADDRESSES %lx %lx %lx",
                 (unsigned long)(ULONG_PTR)&rt_failure_record,
                 (unsigned long)(ULONG_PTR)rt_unit_file_names,
                 (unsigned long)(ULONG_PTR)rt_io_unit_table_address());
        OutputDebugStringA(message);
    }
}
