/* Calls the run-time library's EXIT# by its link name, as compiled code
   does: the status is passed by address and the call does not return. */
#include <stdio.h>

extern void exit_entry(const int *status) __asm__("\"_EXIT#\"");

int main(void)
{
    static const int status = 7;
    printf("before EXIT#\n");
    exit_entry(&status);
    printf("EXIT# returned\n");
    return 0;
}
