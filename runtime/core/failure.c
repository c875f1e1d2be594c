/* Run-time failures. */
#include <stdio.h>
#include <windows.h>

#include "brenlibc_internal.h"

void rt_runtime_error(const char *text)
{
    fflush(NULL);
    fprintf(stderr, "\n*** Run-time error: %s\n", text);
    fflush(stderr);
    ExitProcess(1);
}
