/* Run-time failures: the one path by which every part of the library and
   the failure stubs of compiled code end a program that went wrong. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "brenlibc_internal.h"
#include "core.h"

struct rt_failure_record rt_failure_record;

static char failure_text[256];
static LONG failing;

static void write_failure_text(const char *text)
{
    static const char prefix[] = "\n*** Run-time error: ";
    rt_write_standard(1, prefix, sizeof prefix - 1);
    rt_write_standard(1, text, strlen(text));
    rt_write_standard(1, "\n", 1);
}

/* Output that the program has written is flushed first, so that a failure
   never costs the user what was already produced. A failure met while
   reporting one (say, while the units are being closed) is reported after
   the first and ends the run at once. */
void rt_runtime_error(const char *text)
{
    rt_quiet_x87();
    if (InterlockedExchange(&failing, 1)) {
        write_failure_text(failure_text);
        write_failure_text(text);
        ExitProcess(1);
    }
    snprintf(failure_text, sizeof failure_text, "%s", text);
    rt_finish_output();
    if (!rt_monitor_reports_failures())
        write_failure_text(failure_text);
    if (rt_monitor_attached()) {
        rt_failure_record.text = failure_text;
        OutputDebugStringA("KORVOFAIL@");
    }
    rt_end_run(1);
}

void rt_failure(const char *format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    rt_runtime_error(text);
}

/* The run-time checks that compiled code makes in line; a failing check
   calls its unit's stub, which passes the code here. */
static const struct {
    int code;
    const char *text;
} check_failures[] = {
    {2, "Integer overflow"},
    {3, "Argument of CHAR is outside the range 0 to 255"},
    {4, "CHARACTER argument or function result is shorter or longer than declared"},
    {5, "Assigned GO TO to an address outside the routine"},
    {7, "DO loop increment is zero"},
    {8, "Value outside the range declared for its variable"},
    {10, "Substring start is greater than its end"},
    {11, "Array subscript out of bounds"},
    {12, "Substring start is less than 1"},
    {16, "Adjustable array dimension has an extent less than 1"},
    {17, "Substring end is greater than the length of the string"},
    {18, "Routine called recursively"},
    {112, "Undefined variable, array element or function result used"},
};

static const char *check_failure_text(int code)
{
    for (size_t i = 0; i < sizeof check_failures / sizeof check_failures[0]; i++)
        if (check_failures[i].code == code)
            return check_failures[i].text;
    return NULL;
}

/* FAIL1#: a failure stub pushes the code itself (the INTEGER*4 literal's
   value, not its address); there is no return. */
void rt_fail1(int code)
{
    const char *text = check_failure_text(code);
    rt_failure_record.code = (unsigned int)code;
    if (text)
        rt_runtime_error(text);
    rt_failure("Unknown run-time check failure (code %d)", code);
}
