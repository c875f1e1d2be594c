/* PAUSE# and STOP# as compiled code calls them (the text and its length).
   Standard input holds three lines. The program reads the first through the
   C stream, which buffers the rest; PAUSE must then take exactly the second,
   so that the program still reads the third; the second PAUSE meets the end
   of the input and goes on. STOP shows its text and ends with status 0. */
#include <stdio.h>

extern void pause_entry(const char *text, int length) __asm__("\"_PAUSE#\"");
extern void stop_entry(const char *text, int length) __asm__("\"_STOP#\"");

int main(void)
{
    char line[64];
    if (fgets(line, sizeof line, stdin))
        printf("the program reads: %s", line);
    printf("before the pause\n");
    pause_entry("Mount tape 2   ", 15);
    if (fgets(line, sizeof line, stdin))
        printf("the program reads: %s", line);
    pause_entry(" ", 1);
    stop_entry("12", 2);
    printf("STOP returned\n");
    return 3;
}
