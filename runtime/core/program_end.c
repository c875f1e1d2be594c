/* The end of a compiled program. */
#include <stdio.h>
#include <windows.h>

/* EXIT#: the program's status is passed by address; output written so far
   is flushed before the process ends. */
__declspec(noreturn) void rt_exit(const int *status)
{
    fflush(NULL);
    ExitProcess((UINT)*status);
}
